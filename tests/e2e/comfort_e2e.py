#!/usr/bin/env python3
"""End to end: continuous reading and auto-scroll in the real reader under Xvfb and openbox,
driven by real X keys. Page Down past a chapter's end shows the next chapter (its text copied
with Ctrl+A, Ctrl+C and read back with xclip); F9 starts auto-scroll, the screen's pixels move,
and a key press stops them.

Usage: comfort_e2e.py READER. Exits 77 (skipped) when TXT_TEST_DISPLAY is not set.
"""
import os
import subprocess
import sys
import time

from xsession import SKIP, ReaderRun, find_window, run, wait_for, x_environment


def clipboard(env):
    out = subprocess.run(["xclip", "-o", "-selection", "clipboard"], env=env, capture_output=True)
    return out.stdout.decode("utf-8", "replace")


def geometry(window, env):
    values = dict(line.split("=", 1) for line in run("xdotool", "getwindowgeometry", "--shell", window, env=env).splitlines())
    return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])


def grab(env, x, y, width, height):
    """The pixels of a piece of the screen, as raw bytes."""
    return subprocess.run(["ffmpeg", "-loglevel", "error", "-f", "x11grab", "-video_size", "%dx%d" % (width, height),
                           "-i", "%s+%d,%d" % (env["DISPLAY"], x, y), "-frames:v", "1", "-f", "rawvideo", "-"],
                          env=env, capture_output=True, check=True).stdout


def copied_text(env):
    run("xdotool", "key", "--clearmodifiers", "ctrl+a", "ctrl+c", env=env)
    time.sleep(0.3)
    return clipboard(env)


def main():
    reader = sys.argv[1]
    env = x_environment()
    if env is None:
        return SKIP
    with ReaderRun(reader, "txt-comfort-e2e-") as session:
        # Five chapters; the first one several screens long.
        chapters = []
        for i in range(5):
            lines = ["第%s章 标题%d" % ("一二三四五"[i], i + 1)]
            lines += ["章%d的第%d行正文，写得长一点好让屏幕有字。" % (i + 1, n) for n in range(1, 120 if i == 0 else 8)]
            chapters.append("\n".join(lines))
        book = os.path.join(session.work, "comfortbook.txt")
        with open(book, "wb") as f:
            f.write(("书名\n" + "\n".join(chapters) + "\n全书完。\n").encode("gbk"))

        session.start([session.reader, book], env)
        window = wait_for(lambda: find_window("comfortbook----", env), "the book's caption", 30)
        time.sleep(1.0)
        x, y, width, height = geometry(window, env)
        run("xdotool", "windowactivate", "--sync", window, env=env, check=False)
        run("xdotool", "mousemove", str(x + width // 2), str(y + height // 2), "click", "1", env=env)
        time.sleep(0.3)

        first = copied_text(env)
        assert "章1的第1行" in first, "the first chapter is not on show: %r" % first[:60]

        # Page Down until the chapter's end, then once more: the next chapter.
        second = first
        for _ in range(60):
            run("xdotool", "key", "Next", env=env)
            second = copied_text(env)
            if second != first:
                break
        assert "章2的第1行" in second and "章1的" not in second, "Page Down past the end shows %r" % second[:60]
        # Page Up at its top: back to the first chapter.
        run("xdotool", "key", "ctrl+Home", "Prior", env=env)
        time.sleep(0.3)
        back = copied_text(env)
        assert "章1的第1行" in back, "Page Up before the start shows %r" % back[:60]

        # Auto-scroll from the first chapter's top: the pixels of the view move, a key stops them.
        run("xdotool", "key", "ctrl+Home", env=env)
        area = (x + 40, y + height // 3, width - 80, height // 3)
        before = grab(env, *area)
        run("xdotool", "key", "F9", env=env)
        wait_for(lambda: grab(env, *area) != before, "the text to move", 10, interval=0.2)
        run("xdotool", "key", "a", env=env)
        time.sleep(0.3)
        stopped = grab(env, *area)
        time.sleep(1.0)
        assert grab(env, *area) == stopped, "the text still moves after a key press"
        print("ok: Page Down and Page Up go on across chapters; auto-scroll moves the text and a key stops it")
        return 0


if __name__ == "__main__":
    sys.exit(main())
