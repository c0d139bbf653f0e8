#!/usr/bin/env python3
"""End to end: a book that cannot be opened says why. The real reader (Xvfb, openbox,
LANG=zh_CN.UTF-8) is started with a folder named like a book on its command line; a message box
titled with the program's title must be mapped (X map state), and the main window must name no
book. With TXT_SCREENSHOT set, the screen is saved there to be looked at.

Usage: open_failure_e2e.py READER. Exits 77 (skipped) when TXT_TEST_DISPLAY is not set.
"""
import os
import subprocess
import sys

from reader_state import reader_windows
from xsession import SKIP, ReaderRun, run, wait_for, x_environment

TITLE = "澜舟墨影TXT小说阅读器"


def main():
    reader = sys.argv[1]
    env = x_environment()
    if env is None:
        return SKIP
    env = dict(env, LANG="zh_CN.UTF-8", LC_ALL="zh_CN.UTF-8")
    with ReaderRun(reader, "txt-open-failure-") as session:
        folder = os.path.join(session.work, "小说.txt")
        os.mkdir(folder)
        proc = session.start([session.reader, folder], env)
        # The message box's name is the title alone; the main window's holds more.
        boxes = wait_for(lambda: reader_windows(proc.pid, "^%s$" % TITLE, env), "the message box", 30)
        state = run("xwininfo", "-id", boxes[0], env=env)
        assert "IsViewable" in state, "the message box is not mapped:\n" + state
        names = [run("xdotool", "getwindowname", w, env=env) for w in reader_windows(proc.pid, TITLE, env)]
        assert not any("小说----" in n for n in names), "a window names the book: %r" % names
        shot = os.environ.get("TXT_SCREENSHOT")
        if shot:
            subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "x11grab", "-draw_mouse", "0", "-i",
                            env["DISPLAY"], "-frames:v", "1", shot], env=env, check=False)
        print("ok: a message box says the book could not be opened; windows %r" % names)
        return 0


if __name__ == "__main__":
    sys.exit(main())
