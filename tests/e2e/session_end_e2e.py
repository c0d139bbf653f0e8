#!/usr/bin/env python3
"""End to end: the reader keeps its recent list and reading place when the desktop session ends
it, not the user. The real binary under Xvfb and openbox, LANG=zh_CN.UTF-8, a book named on the
command line, the chapter changed with real Ctrl+Right keys, then:

1. SIGTERM, and 2. SIGHUP (as a session sends its programs at logout): the reader ends by
   itself, with a clean exit, and Config.ini holds the book at the head of [recent] with the
   progress of the chapter on show, and that chapter as the book's markid;
3. the X connection closing (the X server of a session going away): the reader runs on a
   private Xvfb of its own, which is killed; the reader ends and Config.ini holds the same.

The recent list is written every 30 seconds otherwise, so within the few seconds of each case
only the end of the session writes it.

Usage: session_end_e2e.py READER. Exits 77 (skipped) when TXT_TEST_DISPLAY is not set.
"""
import os
import signal
import subprocess
import sys
import time

from reader_state import read_config, recent_books, wait_exit, write_distinct_book
from xsession import SKIP, ReaderRun, find_window, run, wait_for, x_environment

BOOK = "会话书"
CHAPTERS = 5


def open_book_and_step(session, env, steps):
    """Starts the reader with the book, shows chapter `steps` + 1 by Ctrl+Right; the process."""
    book = os.path.join(session.work, BOOK + ".txt")
    write_distinct_book(book, chapters=CHAPTERS)
    proc = session.start([session.reader, book], env)
    wait_for(lambda: find_window(BOOK + "----", env), "the book's caption", 30)
    time.sleep(1.0)  # the first chapter's auto-save has begun
    for _ in range(steps):
        run("xdotool", "key", "ctrl+Right", env=env)
        time.sleep(0.3)
    return proc, book


def check_kept(session, book, chapter):
    config = read_config(os.path.join(os.path.dirname(session.reader), "Config.ini"))
    recent = recent_books(config)
    assert recent, "no recent list in Config.ini: %r" % config.get("recent")
    permille, path = recent[0]
    assert path == book, "the recent list starts with %r, not the book %r" % (path, book)
    section = config.get(BOOK, {})
    assert section.get("markid") == str(chapter), "markid is %r, not chapter %d" % (section.get("markid"), chapter)
    assert section.get("startid", "").isdigit(), "no startid: %r" % section
    # The chapter on show, a few fifths into the book: its own progress, not the first chapter's.
    low, high = chapter * 1000 // CHAPTERS - 50, (chapter + 1) * 1000 // CHAPTERS
    assert low <= permille <= high, "the book's progress is %d, not that of chapter %d" % (permille, chapter + 1)
    return permille


def ended_by_signal(reader, env, signo):
    with ReaderRun(reader, "txt-session-end-") as session:
        proc, book = open_book_and_step(session, env, 2)
        proc.send_signal(signo)
        code = wait_exit(proc, 10)
        assert code is not None, "the reader still runs 10 s after %s" % signo.name
        assert code == 0, "the reader ended with %d after %s, not by quitting" % (code, signo.name)
        permille = check_kept(session, book, 2)
        print("ok: %s: clean exit, recent list at %d‰, chapter 3 kept" % (signo.name, permille))


def free_display():
    n = 150
    while os.path.exists("/tmp/.X%d-lock" % n) or os.path.exists("/tmp/.X11-unix/X%d" % n):
        n += 1
    return ":%d" % n


def ended_by_display(reader, env):
    display = free_display()
    xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        private = dict(env, DISPLAY=display)
        wait_for(lambda: subprocess.run(["xdpyinfo"], env=private, capture_output=True).returncode == 0,
                 "the private X server", 10, interval=0.1)
        with ReaderRun(reader, "txt-session-end-") as session:
            proc, book = open_book_and_step(session, private, 1)
            xvfb.terminate()
            xvfb.wait(timeout=10)
            code = wait_exit(proc, 15)
            assert code is not None, "the reader still runs 15 s after its X server went away"
            permille = check_kept(session, book, 1)
            print("ok: X server gone: exit code %d, recent list at %d‰, chapter 2 kept" % (code, permille))
    finally:
        if xvfb.poll() is None:
            xvfb.kill()
            xvfb.wait()


def main():
    reader = sys.argv[1]
    env = x_environment()
    if env is None:
        return SKIP
    env = dict(env, LANG="zh_CN.UTF-8", LC_ALL="zh_CN.UTF-8")
    ended_by_signal(reader, env, signal.SIGTERM)
    ended_by_signal(reader, env, signal.SIGHUP)
    ended_by_display(reader, env)
    return 0


if __name__ == "__main__":
    sys.exit(main())
