#!/usr/bin/env python3
"""End to end: the real reader under Xvfb with a window manager and LANG=zh_CN.UTF-8, driven by
real X keys: Ctrl+F and a Latin query find a fullwidth word in another chapter (the hit copied
with Ctrl+C is that word); F3 goes on; Esc closes the bar; Ctrl+G 3 shows chapter 3; Ctrl+D adds
a bookmark there, Ctrl+B lists it in a window of its own; after a restart 文件 → 最近阅读 names
the book. With SHOTS=folder the screens are kept there as PNG files.

Usage: find_place_e2e.py READER. Exits 77 (skipped) when TXT_TEST_DISPLAY is not set.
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


def shot(env, name):
    folder = os.environ.get("SHOTS")
    if folder and shutil.which("ffmpeg"):
        subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "x11grab", "-i", env["DISPLAY"], "-frames:v", "1",
                        os.path.join(folder, name + ".png")], env=env, check=False)


def keys(env, *names):
    run("xdotool", "key", "--clearmodifiers", *names, env=env)
    time.sleep(0.3)


def copied(env, before):
    keys(env, "ctrl+c")
    return wait_for(lambda: (lambda c: c if c != before else None)(clipboard(env)), "the clipboard", 10)


def main():
    reader = sys.argv[1]
    env = x_environment()
    if env is None:
        return SKIP
    env = dict(env, LANG="zh_CN.UTF-8", LC_ALL="zh_CN.UTF-8")
    with ReaderRun(reader, "txt-find-e2e-") as session:
        book = os.path.join(session.work, "寻书.txt")
        chapters = ["第%s章 标题%d\r\n" % ("一二三四五"[i], i + 1) + ("这是卷%d的正文，萧炎在这里。\r\n" % (i + 1)) * 30
                    for i in range(5)]
        chapters[3] += "他拿出了ＸＹＺ宝物。\r\n"
        text = "书名\r\n" + "".join(chapters) + "全书完，以下是结尾的三十多个字，为了让最后一章足够长一些。\r\n"
        with open(book, "wb") as f:
            f.write(text.encode("gbk"))

        session.start([session.reader, book], env)
        window = wait_for(lambda: find_window("寻书----", env), "the book's caption", 30)
        time.sleep(1.0)
        run("xdotool", "windowactivate", "--sync", window, env=env, check=False)
        time.sleep(0.3)

        # Find: a halfwidth query finds the fullwidth word in chapter 4; Enter selects it.
        keys(env, "ctrl+f")
        run("xdotool", "type", "--delay", "60", "xyz", env=env)
        time.sleep(0.5)
        keys(env, "Return")
        shot(env, "find-bar")
        got = copied(env, clipboard(env))
        assert got == "ＸＹＺ", "the hit copied is %r" % got
        # Another query; F3 goes through its hits, Esc closes the bar.
        keys(env, "ctrl+f")
        run("xdotool", "type", "--delay", "60", "5", env=env)
        time.sleep(0.5)
        keys(env, "F3", "F3")
        shot(env, "find-f3")
        got = copied(env, got)
        assert got == "5", "F3 selected %r" % got
        keys(env, "Escape")

        # Go to chapter 3, then Ctrl+Home, Shift+Down copies its first lines.
        keys(env, "ctrl+g")
        run("xdotool", "type", "--delay", "60", "3", env=env)
        keys(env, "Return")
        keys(env, "ctrl+Home", "Down", "shift+End")
        got = copied(env, got)
        assert got == "这是卷3的正文，萧炎在这里。", "chapter 3 starts with %r" % got

        # A bookmark there, and the list of bookmarks.
        keys(env, "ctrl+d")
        keys(env, "ctrl+b")
        wait_for(lambda: find_window("^书签$", env), "the bookmark list", 10)
        time.sleep(0.5)
        shot(env, "bookmark-list")
        keys(env, "Escape")
        config = open(os.path.join(os.path.dirname(session.reader), "Config.ini"), "rb").read().decode("gbk")
        assert "[bookmarks:寻书]" in config and "这是卷3的正文" in config, config

        # The recent books after a restart: the reader is left by its 退出 command, which keeps
        # the book on show in the list.
        keys(env, "alt+f")
        keys(env, "x")
        for proc in session.procs:
            try:
                proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
        session.procs.clear()
        session.start([session.reader], env)
        window = wait_for(lambda: find_window("澜舟墨影", env), "the window", 30)
        time.sleep(1.0)
        run("xdotool", "windowactivate", "--sync", window, env=env, check=False)
        keys(env, "alt+f")
        keys(env, "r")
        time.sleep(0.5)
        shot(env, "recent-menu")
        keys(env, "1")
        wait_for(lambda: find_window("寻书----", env), "the recent book opened", 10)
        print("ok: find by width-folded letters, F3, go to a chapter, a bookmark listed, a recent book reopened")
        return 0


if __name__ == "__main__":
    sys.exit(main())
