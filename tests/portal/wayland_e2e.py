#!/usr/bin/env python3
"""End to end on Wayland: the real reader binary on weston (headless), on a private session bus
with the real portal frontend and the stand-in desktop backend (portal_session.py --setup
standin --weston runs this). The reader's window must be a native Wayland top-level that
weston maps, and the reader must have taken the portal path: a session of its own with both
chapter keys and the boss key bound. A chapter key with no book open changes nothing and harms
nothing; the boss key takes the window off the screen and brings it back; when the reader ends,
its session ends with it.

Usage: wayland_e2e.py READER
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77
CAPTION = "澜舟墨影TXT小说阅读器 V2.1  Sail With Me!"


def wait_for(predicate, what, timeout=20.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.1)
    raise TimeoutError("timed out waiting for " + what)


def control(method, *args):
    out = subprocess.run(["dbus-send", "--session", "--print-reply=literal", "--dest=" + os.environ["TXT_STANDIN_NAME"],
                          "/org/freedesktop/portal/desktop", "org.txt.test.GlobalShortcutsStandIn." + method]
                         + ["string:" + a for a in args], check=True, capture_output=True, text=True).stdout
    return out.strip()


def sessions():
    return json.loads(control("State"))["sessions"]


def scene_graph():
    """Weston's own account of what it shows (needs weston --debug)."""
    return subprocess.run(["timeout", "5", "weston-debug", "scene-graph"], capture_output=True, text=True).stdout


def main():
    reader = sys.argv[1]
    if os.environ.get("QT_QPA_PLATFORM") != "wayland" or not shutil.which("weston-debug"):
        print("needs weston (with weston-debug) from the harness")
        return SKIP
    work = tempfile.mkdtemp(prefix="txt-wayland-")
    proc = None
    try:
        program = os.path.join(work, "program")
        os.mkdir(program)
        shutil.copy2(reader, program)
        before = set(sessions())
        proc = subprocess.Popen([os.path.join(program, os.path.basename(reader))], cwd=work,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        # A native Wayland window: an xdg_toplevel of the reader's own process, mapped by weston.
        wait_for(lambda: any("xdg_toplevel" in line and "PID %d" % proc.pid in line and CAPTION in line
                             for line in scene_graph().splitlines()), "the reader's window on weston")

        # The portal path: the reader's session, the three keys bound with their triggers.
        def reader_session():
            for handle, s in sessions().items():
                if handle not in before and s["binds"]:
                    return handle
            return None
        handle = wait_for(reader_session, "the reader's GlobalShortcuts session")
        binds = {b[0]: b[1]["preferred_trigger"] for b in sessions()[handle]["binds"]}
        assert binds == {"previous-chapter": "CTRL+Left", "next-chapter": "CTRL+Right",
                         "boss-key": "CTRL+ALT+b"}, binds
        descriptions = {b[0]: b[1]["description"] for b in sessions()[handle]["binds"]}
        assert descriptions["boss-key"] == "老板键", descriptions

        # A press with no book open: nothing happens, and the reader runs on.
        control("Activate", handle, "next-chapter")
        control("Activate", handle, "previous-chapter")
        time.sleep(0.5)
        assert proc.poll() is None, "the reader ended on a key press"
        assert CAPTION in scene_graph(), "the window went away"

        # The boss key: the window leaves weston's scene, and the second press brings it back.
        control("Activate", handle, "boss-key")
        wait_for(lambda: CAPTION not in scene_graph(), "the window to leave the screen")
        control("Activate", handle, "boss-key")
        wait_for(lambda: CAPTION in scene_graph(), "the window to come back")

        # The reader ends: its session is closed, so its keys are free again.
        proc.terminate()
        proc.wait(10)
        wait_for(lambda: sessions()[handle]["closed"], "the session to close")
        print("ok: native Wayland window mapped; portal session %s with three keys; the boss key hid and showed it; closed at exit" % handle)
        return 0
    finally:
        if proc and proc.poll() is None:
            proc.kill()
            proc.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
