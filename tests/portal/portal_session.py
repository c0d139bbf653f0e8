#!/usr/bin/env python3
"""Runs a command on a private session bus (dbus-run-session) with a desktop portal set up as
a test asks, optionally under a headless Wayland compositor (Debian's weston), and tears it
all down afterwards. Exits with the command's status; 77 (skipped) when a needed program is
missing.

Usage: portal_session.py --setup SETUP [--weston] --python PYTHON -- COMMAND [ARGS...]
  SETUP  standin        the real xdg-desktop-portal frontend, with the stand-in GlobalShortcuts
                        backend of globalshortcuts_standin.py as the desktop's backend
         frontend-only  the real frontend with no GlobalShortcuts backend (no such interface)
         none           no portal at all on the bus (and nothing on it can be activated)
  PYTHON an interpreter that has the dbus and gi modules (for the stand-in backend)

The command sees TXT_PORTAL_SETUP=SETUP and TXT_STANDIN_NAME (the backend's bus name), and
under --weston WAYLAND_DISPLAY, XDG_RUNTIME_DIR and QT_QPA_PLATFORM=wayland.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77
HERE = os.path.dirname(os.path.abspath(__file__))
FRONTEND = "/usr/libexec/xdg-desktop-portal"
STANDIN_NAME = "org.freedesktop.impl.portal.desktop.txtstandin"
DESKTOP = "txtstandin"

# A session bus of its own: no service directories, so nothing is started behind the test's
# back (not the system's portal either), and any client may talk to any other.
BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%s</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""

PORTAL_FILE = """[portal]
DBusName=%s
Interfaces=org.freedesktop.impl.portal.GlobalShortcuts;
UseIn=%s
""" % (STANDIN_NAME, DESKTOP)


def wait_for(predicate, what, timeout=20.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if predicate():
            return
        time.sleep(0.05)
    raise TimeoutError("timed out waiting for " + what)


def name_has_owner(name):
    out = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                          "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", "string:" + name],
                         capture_output=True, text=True).stdout
    return "boolean true" in out


def outer(args, command):
    """Starts the private bus and runs this script inside it."""
    for program in ("dbus-run-session", "dbus-send"):
        if not shutil.which(program):
            print(program + " is missing: no private session bus")
            return SKIP
    if args.setup != "none" and not os.access(FRONTEND, os.X_OK):
        print("xdg-desktop-portal is missing (" + FRONTEND + ")")
        return SKIP
    if args.setup == "standin":
        probe = subprocess.run([args.python, "-c", "import dbus, gi"], capture_output=True)
        if probe.returncode != 0:
            print(args.python + " has no dbus/gi modules (python3-dbus, python3-gi)")
            return SKIP
    if args.weston and not shutil.which("weston"):
        print("weston is missing")
        return SKIP
    work = tempfile.mkdtemp(prefix="txt-portal-")
    try:
        config = os.path.join(work, "bus.conf")
        with open(config, "w") as f:
            f.write(BUS_CONFIG % work)
        inner = [sys.executable, os.path.abspath(__file__), "--inner", "--work", work, "--setup", args.setup,
                 "--python", args.python] + (["--weston"] if args.weston else []) + ["--"] + command
        return subprocess.run(["dbus-run-session", "--config-file=" + config, "--"] + inner).returncode
    finally:
        shutil.rmtree(work, ignore_errors=True)


def inner(args, command):
    work = args.work
    env = dict(os.environ, TXT_PORTAL_SETUP=args.setup, TXT_STANDIN_NAME=STANDIN_NAME)
    procs = []
    logs = []
    try:
        if args.setup == "standin":
            log = open(os.path.join(work, "standin.log"), "w+")
            logs.append(("stand-in backend", log))
            standin = subprocess.Popen([args.python, os.path.join(HERE, "globalshortcuts_standin.py"),
                                        STANDIN_NAME], env=env, stdout=log, stderr=subprocess.STDOUT)
            procs.append(standin)
            wait_for(lambda: name_has_owner(STANDIN_NAME) or standin.poll() is not None, "the stand-in backend")
            if standin.poll() is not None:
                log.seek(0)
                print(log.read())
                raise RuntimeError("the stand-in backend did not start")
        if args.setup in ("standin", "frontend-only"):
            portals = os.path.join(work, "portals")
            os.mkdir(portals)
            if args.setup == "standin":
                with open(os.path.join(portals, DESKTOP + ".portal"), "w") as f:
                    f.write(PORTAL_FILE)
            log = open(os.path.join(work, "portal.log"), "w+")
            logs.append(("xdg-desktop-portal", log))
            portal_env = dict(env, XDG_DESKTOP_PORTAL_DIR=portals, XDG_CURRENT_DESKTOP=DESKTOP)
            procs.append(subprocess.Popen([FRONTEND, "--verbose"], env=portal_env, stdout=log,
                                          stderr=subprocess.STDOUT))
            wait_for(lambda: name_has_owner("org.freedesktop.portal.Desktop"), "the portal frontend")
        if args.weston:
            runtime = os.path.join(work, "runtime")
            os.mkdir(runtime, 0o700)
            log = open(os.path.join(work, "weston.log"), "w+")
            logs.append(("weston", log))
            # Headless weston has no seat (no keyboard, no pointer). Qt 6.4's Wayland text-input
            # context then dereferences a missing input device when a focused line edit draws its
            # cursor; a desktop always has a seat, so the tests do without an input context.
            env.update(XDG_RUNTIME_DIR=runtime, WAYLAND_DISPLAY="wayland-txt", QT_QPA_PLATFORM="wayland",
                       QT_IM_MODULE="none")
            env.pop("DISPLAY", None)
            # Pixman renders for real (screenshots), --debug lets a test read weston's scene graph.
            procs.append(subprocess.Popen(["weston", "--backend=headless-backend.so", "--use-pixman", "--debug",
                                           "--socket=wayland-txt", "--idle-time=0", "--width=1280",
                                           "--height=1024"],
                                          env=env, stdout=log, stderr=subprocess.STDOUT))
            wait_for(lambda: os.path.exists(os.path.join(runtime, "wayland-txt")), "weston's socket")
        status = subprocess.run(command, env=env).returncode
        if status not in (0, SKIP):
            for what, log in logs:
                log.flush()
                log.seek(0)
                print("---- " + what + " ----")
                print(log.read()[-4000:])
        return status
    finally:
        for p in reversed(procs):
            p.terminate()
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
        for _, log in logs:
            log.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--setup", choices=["standin", "frontend-only", "none"], required=True)
    parser.add_argument("--weston", action="store_true")
    parser.add_argument("--python", default="python3")
    parser.add_argument("--inner", action="store_true")
    parser.add_argument("--work")
    argv = sys.argv[1:]
    split = argv.index("--")
    args = parser.parse_args(argv[:split])
    command = argv[split + 1:]
    return inner(args, command) if args.inner else outer(args, command)


if __name__ == "__main__":
    sys.exit(main())
