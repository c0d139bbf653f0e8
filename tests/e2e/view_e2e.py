#!/usr/bin/env python3
"""End to end: the real reader under Xvfb with a window manager, a 20 MB book without chapter
headings opened from the command line (so it is shown whole), and the text view driven by real
X key and mouse events: Ctrl+End, Shift+Home and Ctrl+C copy the last line, Ctrl+Home,
Shift+End and Ctrl+C the first displayed line, and a mouse drag sets the primary selection to
a piece of the book. The clipboards are read with xclip, as another program would.

Usage: view_e2e.py READER. Exits 77 (skipped) when TXT_TEST_DISPLAY is not set.
"""
import os
import shutil
import subprocess
import sys
import time

from xsession import SKIP, ReaderRun, find_window, run, wait_for, x_environment


def clipboard(selection, env):
    out = subprocess.run(["xclip", "-o", "-selection", selection], env=env, capture_output=True)
    return out.stdout.decode("utf-8", "replace")


def geometry(window, env):
    values = dict(line.split("=", 1) for line in run("xdotool", "getwindowgeometry", "--shell", window, env=env).splitlines())
    return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])


def main():
    reader = sys.argv[1]
    env = x_environment()
    if env is None:
        return SKIP
    if shutil.which("xclip") is None:
        print("xclip is missing")
        return 1

    with ReaderRun(reader, "txt-view-e2e-") as session:
        work = session.work
        # Paragraphs long enough to wrap, no heading, about 20 MB in GBK; the last one short.
        body = "天地玄黄宇宙洪荒日月盈昃辰宿列张寒来暑往秋收冬藏闰余成岁律吕调阳云腾致雨露结为霜"
        paragraphs = ["书名：没有章节的书"]
        size = 0
        n = 0
        while size < 20 * 1024 * 1024:
            n += 1
            p = "　　%d。" % n + body * (1 + n % 5)
            paragraphs.append(p)
            size += len(p) * 2 + 2
        last = "全书完，最后一段。"
        paragraphs.append(last)
        text = "\r\n".join(paragraphs)
        book = os.path.join(work, "viewbook.txt")
        with open(book, "wb") as f:
            f.write(text.encode("gbk"))

        session.start([session.reader, book], env)
        window = wait_for(lambda: find_window("viewbook----", env), "the book's caption", 30)
        time.sleep(1.0)
        x, y, width, height = geometry(window, env)
        # A point inside the text view (below the chapter list, above the status bar).
        inside = (x + width // 2, y + height // 2)
        run("xdotool", "windowactivate", "--sync", window, env=env, check=False)
        run("xdotool", "mousemove", str(inside[0]), str(inside[1]), "click", "1", env=env)
        time.sleep(0.3)

        run("xdotool", "key", "--clearmodifiers", "ctrl+End", "shift+Home", "ctrl+c", env=env)
        got = wait_for(lambda: clipboard("clipboard", env) or None, "the clipboard", 10)
        assert got == last, "Ctrl+End, Shift+Home, Ctrl+C copied %r, expected %r" % (got[:60], last)

        run("xdotool", "key", "--clearmodifiers", "ctrl+Home", "shift+End", "ctrl+c", env=env)
        first = wait_for(lambda: (lambda c: c if c != last else None)(clipboard("clipboard", env)), "the new clipboard", 10)
        assert first == paragraphs[0], "the first line copied is %r" % first[:60]

        # A mouse drag over the text: the primary selection holds a piece of the book.
        run("xdotool", "mousemove", str(x + 60), str(inside[1] - 60), env=env)
        run("xdotool", "mousedown", "1", env=env)
        run("xdotool", "mousemove", str(x + width // 2), str(inside[1]), env=env)
        time.sleep(0.2)
        run("xdotool", "mousemove", str(x + width // 2 + 40), str(inside[1] + 30), env=env)
        run("xdotool", "mouseup", "1", env=env)
        primary = wait_for(lambda: clipboard("primary", env) or None, "the primary selection", 10)
        assert len(primary) > 10, "the drag selected %r" % primary
        assert primary in text.replace("\r\n", "\n"), "the drag selected text that is not in the book: %r" % primary[:60]
        print("ok: last line, first line and a dragged piece copied from a 20 MB book shown whole")
        return 0


if __name__ == "__main__":
    sys.exit(main())
