#!/usr/bin/env python3
"""End to end: the real reader under Xvfb with a window manager and LANG=zh_CN.UTF-8, driven by
real X keys. 西游记 (a table of contents at its top) opens with 默认's list, and the bar above the
text offers 自动 (its colour is drawn); Ctrl+G to 第一回's entry shows that chapter's own text
(copied with Ctrl+C); Ctrl+T shows the chapter panel beside the text (drawn) and hides it again. With
SHOTS=folder the screens are kept there as PNG files.

Usage: chapters_e2e.py READER CORPUS_FOLDER. Exits 77 (skipped) when TXT_TEST_DISPLAY is not set.
"""
import os
import shutil
import subprocess
import sys
import time

from xsession import SKIP, ReaderRun, find_window, run, wait_for, x_environment

BAR_COLOUR = bytes((255, 248, 214))


def grab(env):
    """The screen as rows of RGB bytes: (width, height, bytes)."""
    size = run("xdpyinfo", env=env, check=False)
    width, height = 1024, 768
    for line in size.splitlines():
        if "dimensions:" in line:
            width, height = (int(v) for v in line.split()[1].split("x"))
    raw = subprocess.run(["ffmpeg", "-loglevel", "error", "-f", "x11grab", "-video_size", "%dx%d" % (width, height),
                          "-i", env["DISPLAY"], "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
                         env=env, capture_output=True).stdout
    return width, height, raw


def bar_pixels(env):
    _, _, raw = grab(env)
    return sum(1 for i in range(0, len(raw) - 2, 3) if raw[i:i + 3] == BAR_COLOUR)


def strip(env, x0, x1, y0, y1):
    width, _, raw = grab(env)
    return b"".join(raw[(y * width + x0) * 3:(y * width + x1) * 3] for y in range(y0, y1))


def shot(env, name):
    folder = os.environ.get("SHOTS")
    if folder and shutil.which("ffmpeg"):
        subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "x11grab", "-i", env["DISPLAY"], "-frames:v", "1",
                        os.path.join(folder, name + ".png")], env=env, check=False)


def keys(env, *names):
    run("xdotool", "key", "--clearmodifiers", *names, env=env)
    time.sleep(0.4)


def clipboard(env):
    out = subprocess.run(["xclip", "-o", "-selection", "clipboard"], env=env, capture_output=True)
    return out.stdout.decode("utf-8", "replace")


def main():
    reader, corpus = sys.argv[1], sys.argv[2]
    env = x_environment()
    if env is None:
        return SKIP
    env = dict(env, LANG="zh_CN.UTF-8", LC_ALL="zh_CN.UTF-8")
    with ReaderRun(reader, "txt-chapters-e2e-") as session:
        book = os.path.join(session.work, "西游记.txt")
        shutil.copy(os.path.join(corpus, "xiyouji-gbk.txt"), book)
        session.start([session.reader, book], env)
        window = wait_for(lambda: find_window("西游记----", env), "the book's caption", 30)
        run("xdotool", "windowsize", window, "900", "640", env=env, check=False)
        time.sleep(1.0)
        run("xdotool", "windowactivate", "--sync", window, env=env, check=False)
        # The bar: drawn in its own colour above the text.
        wait_for(lambda: bar_pixels(env) > 2000, "the advice bar drawn", 30, interval=0.5)
        shot(env, "advice-bar")

        # A chapter's own text at once: entry 102, the heading 第一回 (behind the table's hundred lines
        # and the decorated line above it), shows what follows that heading.
        keys(env, "ctrl+g")
        run("xdotool", "type", "--delay", "60", "102", env=env)
        keys(env, "Return")
        keys(env, "ctrl+Home", "shift+Down", "shift+Down", "shift+End")
        before = clipboard(env)
        keys(env, "ctrl+c")
        got = wait_for(lambda: (lambda c: c if c != before else None)(clipboard(env)), "the clipboard", 10)
        assert "诗曰" in got, "第一回 begins with %r" % got

        # The chapter panel: Ctrl+T draws it at the window's left, Ctrl+T again takes it away.
        geometry = run("xdotool", "getwindowgeometry", "--shell", window, env=env)
        g = dict(line.split("=") for line in geometry.splitlines())
        x, y = int(g["X"]), int(g["Y"])
        left = lambda: strip(env, x + 10, x + 150, y + 120, y + 400)
        without = left()
        keys(env, "ctrl+t")
        wait_for(lambda: left() != without, "the chapter panel drawn", 10, interval=0.3)
        time.sleep(0.5)
        shot(env, "chapter-panel")
        keys(env, "ctrl+t")
        wait_for(lambda: left() == without, "the chapter panel gone", 10, interval=0.3)
        print("ok: the advice bar offered for 西游记, 第一回's own text, the chapter panel shown and hidden")
        return 0


if __name__ == "__main__":
    sys.exit(main())
