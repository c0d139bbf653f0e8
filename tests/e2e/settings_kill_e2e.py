#!/usr/bin/env python3
"""End to end: the bookmark auto-save of the real reader survives SIGKILL at any moment.

The real binary runs under Xvfb from a temporary copy of its folder, next to a Config.ini that
holds some 20,000 other book sections (so that each replacement of the file takes a while) and
a section for the test book in the middle. Each round opens the book through the real file
dialog by keyboard; the open command shows the first chapter and starts the auto-save, whose
first tick (once the restore's question is answered No) stores chapter 0 and caret 0 over the
values that the round placed there before.
The test watches the folder: as soon as a write begins (its temporary file appears) it waits a
random moment of a few milliseconds and kills the process with SIGKILL, so that most kills land
inside a write, in any of its phases. After every kill Config.ini must read back with both
values for the book and every other byte unchanged.

Several rounds run side by side in separate folders (lanes); the keyboard is given to one lane
at a time. The test is bounded by a count of kills and by time.

Usage: settings_kill_e2e.py READER [KILLS] [SECONDS]. Exits 77 (skipped) when TXT_TEST_DISPLAY
is not set.
"""
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

from xsession import SKIP, wait_for, write_book, x_environment

BOOK_NAME = "killbook"
LANES = 3
OTHER_SECTIONS = 20000


def xdo(env, *args, check=True):
    result = subprocess.run(("xdotool",) + args, env=env, capture_output=True, text=True, timeout=30)
    if result.returncode != 0:
        if check:
            raise RuntimeError("xdotool %s failed: %s" % (" ".join(args), result.stderr.strip()))
        return None
    return result.stdout.strip()


def make_config_parts():
    """The bytes before and after the test book's section, as the Windows functions write them."""
    head = ["; kept by hand\r\n", "[BackColor]\r\n", "bgcolor=15790320\r\n", "[font]\r\n", "font-size=12\r\n",
            "font-color=0\r\n", "font-name=宋体\r\n"]
    rng = random.Random(3)
    others = ["[小说%05d]\r\nmarkid=%d\r\nstartid=%d\r\n" % (i, rng.randrange(300), rng.randrange(90000))
              for i in range(OTHER_SECTIONS)]
    half = OTHER_SECTIONS // 2
    before = ("".join(head) + "".join(others[:half])).encode("gbk")
    after = "".join(others[half:]).encode("gbk")
    return before, after


SECTION = re.compile(rb"\[" + BOOK_NAME.encode() + rb"\]\r\nmarkid=(-?\d+)\r\nstartid=(-?\d+)\r\n")


def check_config(data, before, after):
    """Config.ini holds both values for the book, and every other byte as it was."""
    if not data.startswith(before):
        return "the bytes before the book's section changed (%d bytes, expected at least %d)" % (len(data), len(before))
    if not data.endswith(after):
        return "the bytes after the book's section changed"
    middle = data[len(before):len(data) - len(after)]
    match = SECTION.fullmatch(middle)
    if not match:
        return "the book's section does not hold both values: %r" % middle[:200]
    return None


class Lane:
    def __init__(self, index, work, reader, book, env):
        self.folder = os.path.join(work, "program%d" % index)
        os.mkdir(self.folder)
        self.binary = os.path.join(self.folder, os.path.basename(reader))
        shutil.copy2(reader, self.binary)
        self.config = os.path.join(self.folder, "Config.ini")
        self.temporary = self.config + ".tmp"
        self.book = book
        self.env = env
        self.rng = random.Random(1000 + index)


class KillTest:
    def __init__(self, reader, kills, seconds, env):
        self.reader = reader
        self.kills_wanted = kills
        self.deadline = time.monotonic() + seconds
        self.env = env
        self.keyboard = threading.RLock()
        self.counter = threading.Lock()
        self.kills = 0
        self.inside_write = 0
        self.started = 0
        self.failures = []
        self.errors = []

    def take_round(self):
        with self.counter:
            if self.failures or self.started >= self.kills_wanted or time.monotonic() >= self.deadline:
                return False
            self.started += 1
            return True

    def seed(self, lane, before, after):
        # The place stored by an earlier reading session, written while no reader runs.
        section = "[%s]\r\nmarkid=%d\r\nstartid=%d\r\n" % (BOOK_NAME, lane.rng.randrange(1, 5), lane.rng.randrange(1, 500))
        with open(lane.config, "wb") as f:
            f.write(before + section.encode() + after)

    def state(self, path):
        try:
            st = os.stat(path)
            return (st.st_ino, st.st_mtime_ns, st.st_size)
        except FileNotFoundError:
            return None

    def open_book(self, lane, proc):
        """Opens the book by keyboard and answers the restore's question No."""
        wait_for(lambda: self.find(proc.pid, "Sail With Me"), "the reader's window", 30)
        time.sleep(0.2)
        with self.keyboard:
            for attempt in range(3):
                # The window is looked up afresh: a window can be replaced while it starts up.
                main_window = wait_for(lambda: self.find(proc.pid, "Sail With Me"), "the reader's window", 10)
                # Under a window manager the window is activated (raised and focused) through it.
                if xdo(self.env, "windowactivate", "--sync", main_window, check=False) is None:
                    continue
                xdo(self.env, "key", "ctrl+o")
                try:
                    wait_for(lambda: self.dialog_focused(proc.pid, main_window), "the open dialog", 3)
                    break
                except TimeoutError:
                    if attempt == 2:
                        raise
            # The dialog has the keyboard; its file name box takes it a moment later.
            time.sleep(0.4)
            xdo(self.env, "type", "--delay", "2", lane.book)
            xdo(self.env, "key", "Return")
            # The question box is modal and takes the keyboard; wait for it, then answer No: the
            # reader writes nothing over the stored place until the question is answered, and the
            # auto-save's first tick comes a second after that.
            question = wait_for(lambda: self.find(proc.pid, "确认"), "the restore's question", 20)
            xdo(self.env, "windowactivate", "--sync", question, check=False)
            xdo(self.env, "key", "Escape")
            wait_for(lambda: self.find(proc.pid, "确认") is None or None, "the question answered", 10)

    def find(self, pid, name):
        out = xdo(self.env, "search", "--all", "--onlyvisible", "--pid", str(pid), "--name", name, check=False)
        ids = (out or "").split()
        return ids[-1] if ids else None

    def dialog_focused(self, pid, main_window):
        """The keyboard is with another window of the same reader: its open dialog."""
        focus = xdo(self.env, "getwindowfocus", check=False)
        if not focus or focus == main_window:
            return False
        return xdo(self.env, "getwindowpid", focus, check=False) == str(pid)

    def round(self, lane, before, after):
        self.seed(lane, before, after)
        orphan = self.state(lane.temporary)
        config_before = self.state(lane.config)
        # A window manager gives the keyboard to every new window: a reader starting while
        # another lane types would take its keys. It starts while this lane holds the keyboard.
        with self.keyboard:
            proc = subprocess.Popen([lane.binary], cwd=lane.folder, env=self.env,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                wait_for(lambda: self.find(proc.pid, "Sail With Me"), "the reader's window", 30)
            except TimeoutError:
                pass  # open_book waits again and reports it
        try:
            self.open_book(lane, proc)
            # Wait for a write to begin (the temporary file appears or is taken anew); the first
            # tick comes a second after the chapter was shown.
            deadline = time.monotonic() + 5.0
            began = False
            while time.monotonic() < deadline:
                now = self.state(lane.temporary)
                if now is not None and now != orphan:
                    began = True
                    break
                if self.state(lane.config) != config_before:
                    break  # a whole write came and went between two looks
                time.sleep(0.0005)
            time.sleep(lane.rng.uniform(0.0, 0.012) if began else lane.rng.uniform(0.0, 1.0))
        finally:
            proc.send_signal(signal.SIGKILL)
            proc.wait()
        inside = self.state(lane.temporary) is not None and began
        with open(lane.config, "rb") as f:
            data = f.read()
        problem = check_config(data, before, after)
        with self.counter:
            self.kills += 1
            self.inside_write += 1 if inside else 0
            if problem:
                self.failures.append("kill %d: %s" % (self.kills, problem))

    def run_lane(self, lane, before, after):
        setup_errors = 0
        while self.take_round():
            try:
                self.round(lane, before, after)
            except (TimeoutError, RuntimeError) as e:
                # The desktop was too slow for one round; it does not count as a kill.
                setup_errors += 1
                with self.counter:
                    self.errors.append(str(e))
                    self.started -= 1
                if setup_errors > 5:
                    with self.counter:
                        self.failures.append("lane kept failing to open the book: " + str(e))
                    return


def main():
    reader = sys.argv[1]
    kills = int(sys.argv[2]) if len(sys.argv) > 2 else 300
    seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 200.0
    env = x_environment()
    if env is None:
        return SKIP

    work = tempfile.mkdtemp(prefix="txt-kill-")
    try:
        book = os.path.join(work, BOOK_NAME + ".txt")  # xdotool types ASCII reliably
        write_book(book, line_end="\r\n", paragraph_repeats=40)
        before, after = make_config_parts()
        test = KillTest(reader, kills, seconds, env)
        lanes = [Lane(i, work, reader, book, env) for i in range(LANES)]
        threads = [threading.Thread(target=test.run_lane, args=(lane, before, after)) for lane in lanes]
        start = time.monotonic()
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        elapsed = time.monotonic() - start
        print("%d kills in %.0f s, %d of them inside a write (temporary file present); %d rounds retried"
              % (test.kills, elapsed, test.inside_write, len(test.errors)))
        for e in test.errors[:5]:
            print("retried: " + e)
        if test.failures:
            for f in test.failures[:10]:
                print("FAIL: " + f)
            return 1
        if test.kills < 50:
            print("FAIL: too few kills to mean anything")
            return 1
        if test.inside_write * 4 < test.kills:
            print("FAIL: fewer than a quarter of the kills landed inside a write")
            return 1
        print("ok")
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
