#!/usr/bin/env python3
"""End to end: the place read in full-text mode is kept and taken back. The real reader (Xvfb,
openbox, LANG=zh_CN.UTF-8) opens a book named on its command line, 查看 → 全文阅读 shows the
whole book, thirty real Page Down keys and a click put the caret deep in it; the text view is
grabbed from the screen, and the reader is left by 文件 → 退出.

Config.ini must then hold the book's full-text place (fulltext_place: characters, byte guess,
context) beside markid and startid, which keep what the chapter mode stored. Started again with
the book, the reader asks whether to go back; Return answers Yes, and the view shows full-text
mode with the same text at the top: the pixels of the view match the grab before, but for a few
rows (the blinking caret). With TXT_SHOTS=folder the two grabs are kept there as PNG files.

Usage: fulltext_place_e2e.py READER. Exits 77 (skipped) when TXT_TEST_DISPLAY is not set.
"""
import os
import re
import sys
import time

from reader_state import grab, read_config, reader_windows, save_png, wait_exit, window_geometry, write_distinct_book
from xsession import SKIP, ReaderRun, find_window, run, wait_for, x_environment

BOOK = "全文书"
DESIGN_CLIENT = (685, 477)  # the window's inside below the menu bar at its first showing


def keys(env, *names):
    run("xdotool", "key", "--clearmodifiers", *names, env=env)
    time.sleep(0.3)


def view_area(window, env):
    """The screen rectangle of the text view with its group's caption, without its scroll bar:
    the window keeps its design size, so the menu bar's height is what the window has more."""
    x, y, width, height = window_geometry(window, env)
    menu = height - DESIGN_CLIENT[1]
    assert 10 <= menu <= 60 and width == DESIGN_CLIENT[0], "the window is %dx%d, not of its design size" % (width,
                                                                                                             height)
    # The group of the view lies 8 pixels in and 56 down; its status bar (19 pixels) is left out.
    top = y + menu + 56
    bottom = y + height - 4 - 2 - 19 - 4
    return x + 14, top, width - 12 - 6 - 26, bottom - top


def start(session, book, env):
    proc = session.start([session.reader, book], env)
    window = wait_for(lambda: find_window(BOOK + "----", env), "the book's caption", 30)
    return proc, window


def differing_rows(before, after):
    return [i for i, (a, b) in enumerate(zip(before, after)) if a != b]


def main():
    reader = sys.argv[1]
    env = x_environment()
    if env is None:
        return SKIP
    env = dict(env, LANG="zh_CN.UTF-8", LC_ALL="zh_CN.UTF-8")
    shots = os.environ.get("TXT_SHOTS")
    with ReaderRun(reader, "txt-fulltext-") as session:
        book = os.path.join(session.work, BOOK + ".txt")
        write_distinct_book(book, chapters=8, lines=150)
        config_path = os.path.join(os.path.dirname(session.reader), "Config.ini")

        proc, window = start(session, book, env)
        time.sleep(1.5)  # the first chapter's place is stored
        run("xdotool", "windowactivate", "--sync", window, env=env, check=False)
        time.sleep(0.3)
        keys(env, "alt+v")
        keys(env, "a")  # 全文阅读
        time.sleep(0.5)
        stored = read_config(config_path).get(BOOK, {})
        assert "markid" in stored and "startid" in stored, "chapter mode stored no place: %r" % stored
        area = view_area(window, env)
        wx, wy, _, _ = window_geometry(window, env)
        # Into the view, thirty pages down, and the caret put at the top line with a click.
        click = (area[0] - wx + 40, area[1] - wy + 40)
        run("xdotool", "mousemove", "--window", window, str(click[0]), str(click[1]), "click", "1", env=env)
        time.sleep(0.3)
        for _ in range(30):
            run("xdotool", "key", "Next", env=env)
            time.sleep(0.05)
        time.sleep(0.3)
        run("xdotool", "mousemove", "--window", window, str(click[0]), str(click[1]), "click", "1", env=env)
        time.sleep(1.0)
        before = grab(env, *area)
        if shots:
            save_png(before, os.path.join(shots, "fulltext-before.png"))

        keys(env, "alt+f")
        keys(env, "x")  # 退出
        code = wait_exit(proc, 10)
        assert code is not None, "the reader still runs 10 s after 退出"
        session.procs.clear()

        section = read_config(config_path).get(BOOK, {})
        place = section.get("fulltext_place")
        assert place is not None, "no fulltext_place in the book's section after 退出: %r" % section
        assert re.match(r"\d+,\d+,", place), "fulltext_place is %r, not characters,byte guess,context" % place
        kept = {key: section.get(key) for key in ("markid", "startid")}
        assert kept == {key: stored[key] for key in kept}, "markid/startid became %r, were %r" % (kept, stored)

        proc, window = start(session, book, env)
        question = wait_for(lambda: reader_windows(proc.pid, "确认", env), "the restore's question", 30)[-1]
        run("xdotool", "windowactivate", "--sync", question, env=env, check=False)
        time.sleep(0.3)
        keys(env, "Return")  # Yes
        wait_for(lambda: not reader_windows(proc.pid, "确认", env), "the question to close", 10)
        time.sleep(1.5)
        after = grab(env, *view_area(window, env))
        if shots:
            save_png(after, os.path.join(shots, "fulltext-after.png"))
        rows = differing_rows(before, after)
        # The caret blinks, a selection may show: two lines at most. A text one line off, another
        # caption or mode changes nearly every row (every line of the book differs).
        assert len(rows) <= 40, "%d of %d rows of the view differ from before (first at %d)" % (len(rows), len(before),
                                                                                                rows[0])
        assert len(set(before)) > 20, "the view shows hardly anything"
        print("ok: fulltext_place %r kept; full-text mode with the same text at the top after the restore" % place)
        return 0


if __name__ == "__main__":
    sys.exit(main())
