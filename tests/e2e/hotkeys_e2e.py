#!/usr/bin/env python3
"""End to end: the real reader under Xvfb, a book opened through the real file dialog by
keyboard, then Ctrl+Right sent with xdotool while another X client holds the focus. The
reader must change chapter in the background: the other client keeps the focus and stays
above the reader. The chapter on show is then saved (Ctrl+S) and compared with what txtbook
cuts for the same chapter.

Usage: hotkeys_e2e.py READER TXTBOOK. Exits 77 (skipped) when TXT_TEST_DISPLAY is not set.
"""
import os
import subprocess
import sys
import time

from xsession import SKIP, ReaderRun, find_window, run, wait_for, write_book, x_environment


def stacking(env):
    """Top-level windows of the root, bottom to top."""
    out = run("xwininfo", "-root", "-children", env=env)
    return [line.split()[0] for line in out.splitlines() if line.strip().startswith("0x")]


def main():
    reader, txtbook = sys.argv[1], sys.argv[2]
    env = x_environment()
    if env is None:
        return SKIP

    with ReaderRun(reader, "txt-e2e-") as session:
        work = session.work
        book = os.path.join(work, "e2ebook.txt")  # xdotool types ASCII reliably
        write_book(book)

        session.start([session.reader], env)
        main_window = wait_for(lambda: find_window("Sail With Me", env), "the reader's window", 20)
        time.sleep(0.5)

        # Open the book through the real dialog, by keyboard.
        run("xdotool", "windowfocus", "--sync", main_window, env=env)
        run("xdotool", "key", "ctrl+o", env=env)
        time.sleep(1.0)
        run("xdotool", "type", "--delay", "10", book, env=env)
        run("xdotool", "key", "Return", env=env)
        wait_for(lambda: find_window("e2ebook----", env), "the book's caption", 20)

        # Another client takes the focus.
        session.start(["xmessage", "-geometry", "200x80+0+0", "other program"], env)
        other = wait_for(lambda: find_window("xmessage", env), "the other client", 20)
        run("xdotool", "windowfocus", "--sync", other, env=env)
        focused = run("xdotool", "getwindowfocus", env=env)
        assert focused == other, "the other client did not get the focus"
        before = stacking(env)

        for _ in range(3):
            run("xdotool", "key", "ctrl+Right", env=env)
            time.sleep(0.3)
        run("xdotool", "key", "ctrl+Left", env=env)
        time.sleep(0.5)

        assert run("xdotool", "getwindowfocus", env=env) == other, "the reader took the focus"
        after = stacking(env)
        assert after == before, "the stacking order changed: the reader came to the front"

        # Save the chapter on show and compare it with the same chapter cut by txtbook.
        saved = os.path.join(work, "saved.txt")
        run("xdotool", "windowfocus", "--sync", main_window, env=env)
        run("xdotool", "key", "ctrl+s", env=env)
        time.sleep(1.0)
        run("xdotool", "type", "--delay", "10", saved, env=env)
        run("xdotool", "key", "Return", env=env)
        wait_for(lambda: os.path.exists(saved) and os.path.getsize(saved) > 0, "the saved chapter", 20)
        time.sleep(0.3)
        with open(saved, "rb") as f:
            got = f.read()
        expected = subprocess.run([txtbook, "chapter", book, "2", "--gbk"], check=True, capture_output=True).stdout
        # The view keeps each line break as one; the save writes every one as CR LF.
        expected = expected.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")
        assert got == expected, "saved %r, expected chapter 2 %r" % (got[:80], expected[:80])
        print("ok: chapter 2 on show after Ctrl+Right x3, Ctrl+Left with another client focused")
        return 0


if __name__ == "__main__":
    sys.exit(main())
