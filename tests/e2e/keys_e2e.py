#!/usr/bin/env python3
"""End to end: the reader's own keys in the real binary under Xvfb and openbox.

1. Keys rebound in Config.ini ([keys]) step chapters while another client (xev) has the focus,
   and the default Ctrl+Right reaches that client again instead of the reader.
2. The boss key, with the modal About window open: the main window, the About window and the
   tray icon leave the screen (no viewable window of the reader), and the second press maps
   them again at the same place and size, the About window still open.
3. 摸鱼模式 (F12): _NET_WM_STATE_ABOVE, no decorations (_MOTIF_WM_HINTS), the stored opacity in
   _NET_WM_WINDOW_OPACITY; Alt+Down lowers it; F12 again restores the window as it was.
4. A key that another X client holds: the reader says so in a window of its own at start-up.
5. A bare Space written into [keys] is not registered: a terminal (xterm) keeps its Space, and
   the start-up notice is there.
6. Auto-scroll: Shift+= (the "+" as typed) speeds it up, measured in the drawn pixels per second,
   and Shift alone does not pause it.

Usage: keys_e2e.py READER. Exits 77 (skipped) when TXT_TEST_DISPLAY is not set.
TXT_SHOTS names a folder for screenshots to look at.
"""
import ctypes
import ctypes.util
import os
import re
import subprocess
import sys
import time

from xsession import SKIP, ReaderRun, find_window, run, wait_for, write_book, x_environment


def config_value(path, section, key):
    try:
        with open(path, "rb") as f:
            text = f.read().decode("gbk")
    except FileNotFoundError:
        return None
    current = None
    for line in text.splitlines():
        line = line.strip()
        if line.startswith("[") and line.endswith("]"):
            current = line[1:-1]
        elif current == section and line.startswith(key + "="):
            return line[len(key) + 1:]
    return None


def geometry(window, env):
    out = run("xwininfo", "-id", window, env=env)
    values = {}
    for name in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height", "Map State"):
        match = re.search(r"%s:\s+(\S+)" % re.escape(name), out)
        values[name] = match.group(1) if match else None
    return values


def viewable_windows(pid, env):
    return set(run("xdotool", "search", "--onlyvisible", "--pid", str(pid), env=env, check=False).split())


def shot(env, name):
    folder = os.environ.get("TXT_SHOTS")
    if folder:
        subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "x11grab", "-video_size", "1280x1024", "-i",
                        env["DISPLAY"], "-frames:v", "1", os.path.join(folder, name)], env=env, check=False)


class KeyHolder:
    """Another X client that holds one key combination (a passive grab on the root window)."""

    def __init__(self, display, keysym, modifiers):
        self.x = ctypes.CDLL(ctypes.util.find_library("X11"))
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x.XGrabKey.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int,
                                    ctypes.c_int, ctypes.c_int]
        self.x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.display = self.x.XOpenDisplay(display.encode())
        assert self.display, "no second connection to the X server"
        root = self.x.XDefaultRootWindow(self.display)
        code = self.x.XKeysymToKeycode(self.display, keysym)
        for lock in (0, 0x10, 0x02, 0x12):  # plain, NumLock, CapsLock, both
            self.x.XGrabKey(self.display, code, modifiers | lock, root, 1, 1, 1)
        self.x.XSync(self.display, 0)

    def close(self):
        self.x.XCloseDisplay(self.display)


def start_reader(session, env):
    proc = session.start([session.reader], env)
    window = wait_for(lambda: find_window("Sail With Me", env), "the reader's window", 20)
    time.sleep(0.5)
    return proc, window


def open_book(window, book, env):
    run("xdotool", "windowfocus", "--sync", window, env=env)
    run("xdotool", "key", "ctrl+o", env=env)
    time.sleep(1.0)
    run("xdotool", "type", "--delay", "10", book, env=env)
    run("xdotool", "key", "Return", env=env)
    wait_for(lambda: find_window("keysbook----", env), "the book's caption", 20)


def rebound_keys(reader, env):
    with ReaderRun(reader, "txt-keys-") as session:
        config = os.path.join(os.path.dirname(session.reader), "Config.ini")
        with open(config, "wb") as f:
            f.write(b"[keys]\r\nPreviousChapter=Alt+PageUp\r\nNextChapter=Alt+PageDown\r\n")
        book = os.path.join(session.work, "keysbook.txt")
        write_book(book)
        proc, window = start_reader(session, env)
        open_book(window, book, env)

        # xev has the focus and tells every key that reaches it.
        log = open(os.path.join(session.work, "xev.log"), "w")
        xev = subprocess.Popen(["xev", "-name", "keywitness", "-geometry", "200x100+0+0", "-event", "keyboard"],
                               env=env, stdout=log, stderr=subprocess.DEVNULL)
        session.procs.append(xev)
        witness = wait_for(lambda: find_window("keywitness", env), "the other client", 20)
        run("xdotool", "windowfocus", "--sync", witness, env=env)
        time.sleep(0.3)

        chapter = lambda: config_value(config, "keysbook", "markid")
        for _ in range(3):
            run("xdotool", "key", "alt+Next", env=env)
            time.sleep(0.3)
        run("xdotool", "key", "alt+Prior", env=env)
        wait_for(lambda: chapter() == "2", "chapter 2 from the rebound keys", 10)
        assert run("xdotool", "getwindowfocus", env=env) == witness, "the reader took the focus"

        # The old keys belong to the focused client again, and the reader does not step.
        run("xdotool", "key", "ctrl+Right", env=env)
        time.sleep(1.5)
        assert chapter() == "2", "Ctrl+Right still reached the reader"
        log.flush()
        with open(os.path.join(session.work, "xev.log")) as f:
            seen = f.read()
        assert "keysym 0xff53, Right" in seen, "Ctrl+Right did not reach the focused client"
        assert "Next" not in seen and "Prior" not in seen, "a rebound key reached the focused client"
        print("ok: rebound keys step chapters; Ctrl+Right reaches the focused client")


def boss_key_and_discreet_mode(reader, env):
    with ReaderRun(reader, "txt-keys-") as session:
        config = os.path.join(os.path.dirname(session.reader), "Config.ini")
        book = os.path.join(session.work, "keysbook.txt")
        write_book(book)
        proc, window = start_reader(session, env)
        open_book(window, book, env)
        run("xdotool", "windowmove", window, "120", "90", env=env)
        time.sleep(0.5)

        # The modal About window, then another client in front.
        run("xdotool", "windowfocus", "--sync", window, env=env)
        run("xdotool", "key", "alt+h", env=env)
        time.sleep(0.3)
        run("xdotool", "key", "a", env=env)
        about = wait_for(lambda: find_window("关于", env), "the About window", 20)
        session.start(["xmessage", "-geometry", "300x80+700+600", "other program"], env)
        other = wait_for(lambda: find_window("xmessage", env), "the other client", 20)
        run("xdotool", "windowfocus", "--sync", other, env=env)
        time.sleep(0.5)

        before = viewable_windows(proc.pid, env)
        assert window in before and about in before, "the reader's windows are not on the screen"
        assert len(before) >= 3, "no tray icon on the screen: %r" % before
        placed = geometry(window, env)
        about_placed = geometry(about, env)

        run("xdotool", "key", "ctrl+alt+b", env=env)
        wait_for(lambda: not viewable_windows(proc.pid, env), "every window of the reader off the screen", 10)
        assert geometry(window, env)["Map State"] == "IsUnMapped"
        shot(env, "boss-once.png")

        run("xdotool", "key", "ctrl+alt+b", env=env)
        # The tray icon comes back as a window of its own, under a new id.
        wait_for(lambda: (lambda back: {window, about} <= back and len(back) >= len(before))(
            viewable_windows(proc.pid, env)), "the reader's windows back", 10)
        time.sleep(0.5)
        shot(env, "boss-twice.png")
        after = geometry(window, env)
        assert after == placed, "the window came back elsewhere: %r, was %r" % (after, placed)
        assert geometry(about, env)["Map State"] == "IsViewable", "the About window did not come back"
        assert find_window("关于", env) == about, "the About window was closed"
        run("xdotool", "windowfocus", "--sync", about, env=env)
        run("xdotool", "key", "Escape", env=env)
        wait_for(lambda: find_window("关于", env) is None, "the About window to close", 10)
        print("ok: the boss key unmapped the window, the About window and the tray icon, and mapped them back")

        # 摸鱼模式. Qt makes the window anew for its new kind: it is found again each time.
        run("xdotool", "windowfocus", "--sync", window, env=env)
        run("xdotool", "key", "F12", env=env)
        prop = lambda w, name: run("xprop", "-id", w, name, env=env, check=False)

        reader_window = lambda above: discreet_window(proc, env, above)
        window = wait_for(lambda: reader_window(True), "the reader's window with _NET_WM_STATE_ABOVE", 10)
        motif = prop(window, "_MOTIF_WM_HINTS")
        fields = [int(v, 0) for v in motif.split("=")[1].split(",")]
        assert fields[0] & 2 and fields[2] == 0, "decorations not removed: " + motif
        opacity = lambda: prop(window, "_NET_WM_WINDOW_OPACITY")
        wait_for(lambda: "=" in opacity(), "_NET_WM_WINDOW_OPACITY", 10)
        assert int(opacity().split("=")[1]) == round(0.85 * 0xFFFFFFFF), opacity()
        session.start(["xmessage", "-title", "belowwin", "-geometry", "500x300+100+100", "a window below the reader"], env)
        below = wait_for(lambda: find_window("belowwin", env), "the other window", 20)
        run("xdotool", "windowactivate", "--sync", below, env=env)
        time.sleep(0.5)
        shot(env, "discreet.png")
        # Moved by dragging the space between its frames, resized from its bottom-right corner.
        start = geometry(window, env)
        x, y = int(start["Absolute upper-left X"]), int(start["Absolute upper-left Y"])
        w, h = int(start["Width"]), int(start["Height"])
        # By its top edge (the text fills the window).
        drag(env, x + w // 2, y + 2, 40, 30)
        wait_for(lambda: geometry(window, env)["Absolute upper-left X"] == str(x + 40), "the window dragged", 10)
        assert geometry(window, env)["Absolute upper-left Y"] == str(y + 30), geometry(window, env)
        drag(env, x + 40 + w - 2, y + 30 + h - 2, 50, 40)
        wait_for(lambda: geometry(window, env)["Width"] == str(w + 50), "the window resized", 10)
        assert geometry(window, env)["Height"] == str(h + 40), geometry(window, env)

        run("xdotool", "windowfocus", "--sync", window, env=env)
        run("xdotool", "key", "alt+Down", env=env)
        wait_for(lambda: int(opacity().split("=")[1]) == round(0.80 * 0xFFFFFFFF), "a lower opacity", 10)
        wait_for(lambda: config_value(config, "discreet", "Opacity") == "80", "the opacity remembered", 10)

        run("xdotool", "key", "F12", env=env)
        window = wait_for(lambda: reader_window(False), "the normal window back", 10)
        time.sleep(0.5)
        assert "=" not in opacity() or int(opacity().split("=")[1]) == 0xFFFFFFFF, opacity()
        assert "_NET_WM_STATE_ABOVE" not in prop(window, "_NET_WM_STATE")
        back = geometry(window, env)
        assert back == placed, "摸鱼模式 did not restore the window: %r, was %r" % (back, placed)
        print("ok: 摸鱼模式 above, undecorated, translucent, moved and resized by dragging, and back as it was")


def discreet_window(proc, env, above):
    """The reader's main window, viewable, with or without _NET_WM_STATE_ABOVE (摸鱼模式)."""
    for w in run("xdotool", "search", "--pid", str(proc.pid), env=env, check=False).split():
        g = geometry(w, env)
        if g["Map State"] != "IsViewable" or int(g["Width"]) < 150:
            continue  # the tray icon, a hidden window
        state = run("xprop", "-id", w, "_NET_WM_STATE", env=env, check=False)
        if ("_NET_WM_STATE_ABOVE" in state) == above:
            return w
    return None


def drag(env, fx, fy, dx, dy):
    for args in (("mousemove", "--sync", str(fx), str(fy)), ("mousedown", "1"),
                 ("mousemove", "--sync", str(fx + dx // 2), str(fy + dy // 2)),
                 ("mousemove", "--sync", str(fx + dx), str(fy + dy)), ("mouseup", "1")):
        run("xdotool", *args, env=env)


def discreet_mode_from_full_screen_and_after_a_restart(reader, env):
    with ReaderRun(reader, "txt-keys-") as session:
        config = os.path.join(os.path.dirname(session.reader), "Config.ini")
        book = os.path.join(session.work, "keysbook.txt")
        write_book(book)
        proc, window = start_reader(session, env)
        open_book(window, book, env)
        run("xdotool", "windowfocus", "--sync", window, env=env)
        run("xdotool", "key", "F11", env=env)
        time.sleep(1.0)
        run("xdotool", "key", "F12", env=env)
        window = wait_for(lambda: discreet_window(proc, env, True), "摸鱼模式 from full screen", 10)
        time.sleep(0.8)
        g = geometry(window, env)
        x, y, w, h = (int(g[k]) for k in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))
        assert w < 1280 and h < 1024, "摸鱼模式 kept the full screen: %r" % g
        title = run("xdotool", "getwindowname", window, env=env)
        assert "keysbook" not in title and "澜舟" not in title, "the title gives the reader away: " + title
        # Text only, in the pixels: the rows where the chapter box stood and the columns of the
        # scroll bar are the text's white background.
        run("xdotool", "mousemove", str(x + w // 2), str(y + h // 2), env=env)
        time.sleep(0.5)
        shot(env, "discreet-text-only.png")
        pixels = raw_gray(env, x, y, w, h)
        top = [v for row in pixels[0:3] for v in row]
        right = [row[c] for row in pixels for c in range(w - 3, w)]
        assert min(top) >= 250, "something other than the text at the top: %d" % min(top)
        assert min(right) >= 250, "a scroll bar or frame at the right edge: %d" % min(right)
        # Moved by its top edge after full screen.
        drag(env, x + w // 2, y + 2, 60, 40)
        wait_for(lambda: geometry(window, env)["Absolute upper-left X"] == str(x + 60), "the window moved by its edge", 10)
        moved = geometry(window, env)
        wait_for(lambda: config_value(config, "discreet", "geometry") ==
                 "%s,%s,%s,%s" % (moved["Absolute upper-left X"], moved["Absolute upper-left Y"], moved["Width"],
                                  moved["Height"]), "the small window's place remembered", 10)
        # A restart comes back in the mode, at that place and size.
        proc.terminate()
        proc.wait(10)
        proc = session.start([session.reader], env)
        window = wait_for(lambda: discreet_window(proc, env, True), "摸鱼模式 after a restart", 20)
        time.sleep(0.8)
        back = geometry(window, env)
        assert back == moved, "after a restart: %r, was %r" % (back, moved)
        print("ok: 摸鱼模式 from full screen shows text only, moves by its edge, and comes back after a restart")


def held_key_is_reported(reader, env):
    with ReaderRun(reader, "txt-keys-") as session:
        # Ctrl+Alt+B, the boss key's default, held by another client before the reader starts.
        holder = KeyHolder(env["DISPLAY"], 0x62, 0x04 | 0x08)  # XK_b, ControlMask | Mod1Mask
        try:
            session.start([session.reader], env)
            notice = wait_for(lambda: find_window("全局按键无法注册", env), "the notice of the held key", 20)
            time.sleep(0.5)
            shot(env, "held-key.png")
            assert notice
        finally:
            holder.close()
        print("ok: a key held by another client is reported at start-up")


def bare_key_leaves_the_terminal_its_space(reader, env):
    with ReaderRun(reader, "txt-keys-") as session:
        config = os.path.join(os.path.dirname(session.reader), "Config.ini")
        with open(config, "wb") as f:
            f.write(b"[keys]\r\nNextChapter=Space\r\n")
        book = os.path.join(session.work, "keysbook.txt")
        write_book(book)
        proc, window = start_reader(session, env)
        wait_for(lambda: find_window("全局按键无法注册", env), "the start-up notice of the refused key", 20)
        open_book(window, book, env)
        typed = os.path.join(session.work, "typed.txt")
        session.start(["xterm", "-title", "termwitness", "-geometry", "60x5+20+600", "-e", "sh", "-c",
                       'read line; printf "%%s" "$line" > %s' % typed], env)
        terminal = wait_for(lambda: find_window("termwitness", env), "the terminal", 20)
        run("xdotool", "windowactivate", "--sync", terminal, env=env)
        time.sleep(0.5)
        run("xdotool", "type", "--delay", "30", "echo one two three", env=env)
        run("xdotool", "key", "Return", env=env)
        wait_for(lambda: os.path.exists(typed) and os.path.getsize(typed) > 0, "the terminal's line", 10)
        with open(typed) as f:
            line = f.read()
        assert line == "echo one two three", "the terminal lost its spaces: %r" % line
        # Ctrl+Right, the default that stands in, steps the reader's chapter from the terminal.
        chapter = lambda: config_value(config, "keysbook", "markid")
        start = chapter()
        run("xdotool", "key", "ctrl+Right", env=env)
        wait_for(lambda: chapter() not in (None, start), "the default key stepping the chapter", 10)
        print("ok: a bare Space in [keys] is refused, the terminal keeps it, the default serves")


def raw_gray(env, x, y, w, h):
    """The screen's pixels in a rectangle, one byte of grey each, row by row."""
    out = subprocess.run(["ffmpeg", "-loglevel", "error", "-f", "x11grab", "-video_size", "%dx%d" % (w, h), "-i",
                          "%s+%d,%d" % (env["DISPLAY"], x, y), "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "gray",
                          "-"], env=env, check=True, capture_output=True).stdout
    return [out[i * w:(i + 1) * w] for i in range(h)]


def scrolled_by(before, after):
    """How many pixels the text moved up from `before` to `after` (the best match of rows)."""
    h = len(before)
    best, best_shift = None, 0
    for shift in range(0, h // 2):
        rows = range(0, h - shift, 2)
        diff = sum(sum(abs(a - b) for a, b in zip(before[r + shift], after[r])) for r in rows) / len(rows)
        if best is None or diff < best:
            best, best_shift = diff, shift
    return best_shift


def shift_plus_speeds_auto_scroll(reader, env):
    with ReaderRun(reader, "txt-keys-") as session:
        config = os.path.join(os.path.dirname(session.reader), "Config.ini")
        with open(config, "wb") as f:
            f.write(b"[reading]\r\nautoscroll-speed=15\r\n")
        book = os.path.join(session.work, "keysbook.txt")
        # Lines of different lengths, so that every place of the text looks different.
        lines = "".join("第%d行%s\n" % (i, "字" * (3 + (i * 7) % 23)) for i in range(600))
        with open(book, "wb") as f:
            f.write(("第一章 开始\n" + lines + "第二章 结束\n完。\n").encode("gbk"))
        proc, window = start_reader(session, env)
        run("xdotool", "windowfocus", "--sync", window, env=env)
        run("xdotool", "key", "ctrl+o", env=env)
        time.sleep(1.0)
        run("xdotool", "type", "--delay", "10", book, env=env)
        run("xdotool", "key", "Return", env=env)
        wait_for(lambda: find_window("keysbook----", env), "the book's caption", 20)
        time.sleep(0.5)
        g = geometry(window, env)
        x, y = int(g["Absolute upper-left X"]), int(g["Absolute upper-left Y"])
        # A strip of the text, well inside the view.
        area = (x + 20, y + 120, 300, 240)

        def speed(seconds=2.0):
            before = raw_gray(env, *area)
            t0 = time.monotonic()
            time.sleep(seconds)
            after = raw_gray(env, *area)
            return scrolled_by(before, after) / (time.monotonic() - t0)

        run("xdotool", "key", "F9", env=env)
        time.sleep(0.5)
        slow = speed()
        for _ in range(4):
            run("xdotool", "key", "shift+equal", env=env)
            time.sleep(0.1)
        # Shift alone changes nothing and pauses nothing.
        run("xdotool", "key", "Shift_L", env=env)
        time.sleep(0.3)
        fast = speed()
        print("auto-scroll: %.1f px/s, after Shift+= four times %.1f px/s" % (slow, fast))
        assert 8 <= slow <= 24, "auto-scroll at 15 px/s measured %.1f" % slow
        assert fast >= slow * 1.6, "Shift+= did not speed auto-scroll up: %.1f -> %.1f px/s" % (slow, fast)
        assert config_value(config, "reading", "autoscroll-speed") == "30", config_value(config, "reading", "autoscroll-speed")
        # Any other key pauses it.
        run("xdotool", "key", "a", env=env)
        time.sleep(0.3)
        assert speed(1.0) == 0, "a letter did not pause auto-scroll"
        print("ok: Shift+= speeds auto-scroll up in pixels per second; Shift alone does not pause it")


def main():
    reader = sys.argv[1]
    env = x_environment()
    if env is None:
        return SKIP
    env = dict(env, LANG="zh_CN.UTF-8", LC_ALL="zh_CN.UTF-8")
    rebound_keys(reader, env)
    boss_key_and_discreet_mode(reader, env)
    held_key_is_reported(reader, env)
    bare_key_leaves_the_terminal_its_space(reader, env)
    discreet_mode_from_full_screen_and_after_a_restart(reader, env)
    shift_plus_speeds_auto_scroll(reader, env)
    return 0


if __name__ == "__main__":
    sys.exit(main())
