#!/usr/bin/env python3
"""End to end: the real reader under Xvfb with a window manager reads a book in traditional
characters. 查看 → 繁简 → 繁體 chosen with real X key events converts the caption; Ctrl+Home,
Shift+End and Ctrl+C copy the first line as shown; the choice is in Config.ini and comes back
when the book is opened again.

Usage: script_e2e.py READER. Exits 77 (skipped) when TXT_TEST_DISPLAY is not set.
"""
import os
import shutil
import subprocess
import sys
import time

from xsession import SKIP, ReaderRun, find_window, run, wait_for, x_environment


def clipboard(env):
    out = subprocess.run(["xclip", "-o", "-selection", "clipboard"], env=env, capture_output=True)
    return out.stdout.decode("utf-8", "replace")


def main():
    reader = sys.argv[1]
    env = x_environment()
    if env is None:
        return SKIP
    if shutil.which("xclip") is None:
        print("xclip is missing")
        return 1

    with ReaderRun(reader, "txt-script-e2e-") as session:
        book = os.path.join(session.work, "头发.txt")
        with open(book, "wb") as f:
            f.write("头发干净，后来皇后。\n第一章 头发\n乾隆的头发。\n第二章 后来\n后来的事。\n".encode("gbk"))

        first = session.start([session.reader, book], env)
        window = wait_for(lambda: find_window("头发----", env), "the book's caption", 30)
        time.sleep(1.0)
        run("xdotool", "windowactivate", "--sync", window, env=env, check=False)
        # 查看, then 繁简 by its letter J; its items 原文, 简体, 繁體.
        run("xdotool", "key", "--clearmodifiers", "alt+v", env=env)
        time.sleep(0.5)
        for key in ("j", "Down", "Down", "Return"):
            run("xdotool", "key", key, env=env)
            time.sleep(0.15)
        wait_for(lambda: find_window("頭髮----", env), "the caption in traditional characters", 10)

        # Into the text view (below the chapter list, above the status bar).
        geometry = dict(line.split("=", 1) for line in
                        run("xdotool", "getwindowgeometry", "--shell", window, env=env).splitlines())
        x, y = int(geometry["X"]) + int(geometry["WIDTH"]) // 2, int(geometry["Y"]) + int(geometry["HEIGHT"]) // 2
        run("xdotool", "mousemove", str(x), str(y), "click", "1", env=env)
        time.sleep(0.3)
        run("xdotool", "key", "--clearmodifiers", "ctrl+Home", "shift+End", "ctrl+c", env=env)
        got = wait_for(lambda: clipboard(env) or None, "the clipboard", 10)
        assert got == "頭髮乾淨，後來皇后。", "copied %r" % got

        config = open(os.path.join(os.path.dirname(session.reader), "Config.ini"), "rb").read()
        assert "[繁简转换]\r\n头发=s2t".encode("gbk") in config, "Config.ini holds %r" % config
        first.kill()
        first.wait()

        session.start([session.reader, book], env)
        wait_for(lambda: find_window("頭髮----", env), "the remembered choice", 30)
        print("ok: 繁體 chosen from the menu, copied as shown, remembered for the book")
        return 0


if __name__ == "__main__":
    sys.exit(main())
