#!/usr/bin/env python3
"""End to end with a screen reader listening: on a private session bus (ctest runs this under
dbus-run-session), a11y_client.py turns the desktop's screen reader flag on, which starts the
real accessibility bus (at-spi-bus-launcher, at-spi2-registryd), and listens for text events
as a screen reader does, reading the text back through the text interface on each. The real
reader, under Xvfb and openbox, then opens a book, steps a chapter with Ctrl+Right, selects
all, goes to full text from the menu and saves it; it must keep running and report each change
of its text, and close cleanly at the end.

Usage: a11y_e2e.py --python PYTHON READER (PYTHON has the AT-SPI gi bindings). Exits 77
(skipped) when TXT_TEST_DISPLAY is not set.
"""
import argparse
import os
import queue
import shutil
import subprocess
import sys
import threading
import time

from xsession import SKIP, ReaderRun, find_window, run, wait_for, write_book, x_environment

HERE = os.path.dirname(os.path.abspath(__file__))


class Listener:
    """The screen reader client and the events it reported."""

    def __init__(self, python, env):
        self.proc = subprocess.Popen([python, os.path.join(HERE, "a11y_client.py")], env=env,
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.lines = queue.Queue()
        self.events = []
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            self.lines.put(line.rstrip("\n"))

    def drain(self):
        while True:
            try:
                line = self.lines.get_nowait()
            except queue.Empty:
                return
            if line.startswith("EVENT "):
                kind, d1, d2, length, characters, caret = line.split()[1:]
                self.events.append((kind, int(d1), int(d2), int(length), int(characters), int(caret)))
            elif line == "LISTENING":
                self.listening = True
            else:
                print("client: " + line)

    def wait_listening(self, timeout):
        self.listening = False
        wait_for(lambda: (self.drain(), self.listening)[1], "the screen reader client", timeout)

    def wait_event(self, what, predicate, timeout, reader, since=0):
        """The first event from the `since`-th on that `predicate` accepts."""
        def seen():
            self.drain()
            assert reader.poll() is None, "the reader ended (code %s) waiting for %s" % (reader.returncode, what)
            return next((e for e in self.events[since:] if predicate(e)), None)
        try:
            return wait_for(seen, what, timeout)
        except TimeoutError:
            print("the events so far:", *self.events[-12:], sep="\n  ")
            raise

    def stop(self):
        self.proc.kill()
        self.proc.wait()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--python", default="/usr/bin/python3")
    parser.add_argument("reader")
    args = parser.parse_args()
    env = x_environment()
    if env is None:
        return SKIP
    if not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
        print("no session bus: run under dbus-run-session")
        return 1
    probe = subprocess.run([args.python, "-c", "import gi; gi.require_version('Atspi', '2.0')"], capture_output=True)
    if probe.returncode != 0 or shutil.which("xdotool") is None:
        print("the AT-SPI gi bindings (gir1.2-atspi-2.0) or xdotool are missing")
        return 1
    # Leaks at exit are Qt's matter; a sanitizer build is checked for memory errors only.
    env["ASAN_OPTIONS"] = "detect_leaks=0:abort_on_error=0"

    with ReaderRun(args.reader, "txt-a11y-e2e-") as session:
        work = session.work
        book = os.path.join(work, "a11ybook.txt")
        write_book(book, "\r\n")
        with open(book, "rb") as f:
            book_bytes = f.read()
        whole = len(book_bytes.decode("gbk").replace("\r\n", "\n"))

        listener = Listener(args.python, env)
        try:
            listener.wait_listening(30)
            reader = session.start([session.reader, book], env)
            window = wait_for(lambda: find_window("a11ybook----", env), "the book's caption", 30)

            def inserted(length=None):
                return lambda e: (e[0] == "object:text-changed:insert" and e[2] > 0 and
                                  (length is None or e[2] == length))

            first = listener.wait_event("the first chapter's text", inserted(), 30, reader)
            assert first[3] == first[2], "the event's text has %d characters, its length says %d" % (first[3], first[2])
            assert first[4] == first[2], "the text interface holds %d characters after an insert of %d" % (first[4], first[2])
            count = len(listener.events)

            run("xdotool", "windowactivate", "--sync", window, env=env, check=False)
            time.sleep(0.5)
            run("xdotool", "key", "--clearmodifiers", "ctrl+Right", env=env)
            listener.wait_event("the next chapter's text", inserted(), 20, reader, since=count)

            # Into the text view, select everything: a selection event, and no crash.
            x, y, width, height = (int(v) for v in (lambda g: (g["X"], g["Y"], g["WIDTH"], g["HEIGHT"]))(
                dict(line.split("=", 1) for line in run("xdotool", "getwindowgeometry", "--shell", window,
                                                        env=env).splitlines())))
            run("xdotool", "mousemove", str(x + width // 2), str(y + height // 2), "click", "1", env=env)
            count = len(listener.events)
            run("xdotool", "key", "--clearmodifiers", "ctrl+a", env=env)
            listener.wait_event("the selection", lambda e: e[0] == "object:text-selection-changed", 20, reader,
                                since=count)

            # Full text from the menu (查看, 全文阅读) by its keys.
            run("xdotool", "key", "--clearmodifiers", "alt+v", env=env)
            time.sleep(0.5)
            run("xdotool", "key", "a", env=env)
            full = listener.wait_event("the whole book's text", inserted(whole), 20, reader, since=count)
            assert full[4] == whole, "the text interface holds %d characters, the book %d" % (full[4], whole)

            # Save it: the whole book, byte for byte.
            saved = os.path.join(work, "saved.txt")
            run("xdotool", "key", "--clearmodifiers", "ctrl+s", env=env)
            time.sleep(1.0)
            run("xdotool", "type", "--delay", "10", saved, env=env)
            run("xdotool", "key", "Return", env=env)
            wait_for(lambda: os.path.exists(saved) and os.path.getsize(saved) == len(book_bytes), "the saved book", 20)
            with open(saved, "rb") as f:
                assert f.read() == book_bytes, "the saved full text differs from the book"
            assert reader.poll() is None, "the reader ended (code %s) after saving" % reader.returncode

            # Closing it with the listener still there: a clean end.
            run("xdotool", "windowactivate", "--sync", window, env=env, check=False)
            run("xdotool", "key", "--clearmodifiers", "alt+F4", env=env)
            code = reader.wait(timeout=30)
            assert code == 0, "the reader ended with code %d" % code
            listener.drain()
            kinds = sorted({e[0] for e in listener.events})
            print("ok: %d text events (%s) with a screen reader listening; book opened, stepped, "
                  "selected, shown whole, saved and closed" % (len(listener.events), ", ".join(kinds)))
            return 0
        finally:
            listener.stop()


if __name__ == "__main__":
    sys.exit(main())
