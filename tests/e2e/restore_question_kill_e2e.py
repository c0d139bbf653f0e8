#!/usr/bin/env python3
"""End to end: the place stored for a book outlives a reader killed while it asks whether to go
back there. Config.ini holds markid=3, startid=120 for the book; the real reader (Xvfb, openbox,
LANG=zh_CN.UTF-8) opens the book named on its command line and asks "发现自动存储记录，是否继续
上次阅读进度?"; the question stays open for three seconds, several ticks of the one-second
auto-save, and the reader is killed with SIGKILL. The stored markid and startid must still be
3 and 120: nothing the reader showed before an answer is a place the user read.

Usage: restore_question_kill_e2e.py READER. Exits 77 (skipped) when TXT_TEST_DISPLAY is not set.
"""
import os
import signal
import sys
import time

from reader_state import read_config, reader_windows, write_config, write_distinct_book
from xsession import SKIP, ReaderRun, wait_for, x_environment

BOOK = "问书"


def main():
    reader = sys.argv[1]
    env = x_environment()
    if env is None:
        return SKIP
    env = dict(env, LANG="zh_CN.UTF-8", LC_ALL="zh_CN.UTF-8")
    with ReaderRun(reader, "txt-question-kill-") as session:
        book = os.path.join(session.work, BOOK + ".txt")
        write_distinct_book(book)
        config_path = os.path.join(os.path.dirname(session.reader), "Config.ini")
        write_config(config_path, {BOOK: {"markid": "3", "startid": "120"}})

        proc = session.start([session.reader, book], env)
        wait_for(lambda: reader_windows(proc.pid, "确认", env), "the restore's question", 30)
        time.sleep(3.0)
        assert reader_windows(proc.pid, "确认", env), "the question closed by itself"
        proc.send_signal(signal.SIGKILL)
        proc.wait()

        section = read_config(config_path).get(BOOK, {})
        got = (section.get("markid"), section.get("startid"))
        assert got == ("3", "120"), \
            "while the question was open the stored place became markid=%s startid=%s (was 3 and 120)" % got
        print("ok: markid=3 startid=120 kept while the restore's question was open")
        return 0


if __name__ == "__main__":
    sys.exit(main())
