#!/usr/bin/env python3
"""End to end: the installed reader in a folder it cannot write keeps its reading place in the
user's configuration folder.

The build is installed into a temporary prefix whose folders are then made read-only, and the
installed reader runs under Xvfb as an unprivileged user (root writes into read-only folders),
with HOME and XDG_CONFIG_HOME in a temporary folder. It opens the book named on its command line,
Ctrl+Right moves to chapter 1, and after a tick the place is in
$XDG_CONFIG_HOME/<id>/Config.ini. Started again with the book, it asks whether to return there;
after "yes", Ctrl+Right moves on to chapter 2. Nothing is written next to the program.

A read-only Config.ini prepared next to the program, as the build before this one wrote it, is
read underneath the user's file: under LANG=zh_CN.UTF-8 a book named with a "]" ("ro]book",
whose section that build named "[ro%5Dbook]") is offered its place, chapter 1; after "yes",
Ctrl+Right stores chapter 2 in the user's file under the book's own name, and the prepared file
stays byte for byte.

Usage: readonly_e2e.py CMAKE BUILD_DIR. Exits 77 (skipped) when TXT_TEST_DISPLAY is not set.
"""
import os
import re
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time

from install_common import APP_ID, install
from xsession import SKIP, wait_for, write_book, x_environment

NOBODY = 65534


def xdo(env, *args, check=True):
    result = subprocess.run(("xdotool",) + args, env=env, capture_output=True, text=True, timeout=30)
    if check and result.returncode != 0:
        raise RuntimeError("xdotool %s failed: %s" % (" ".join(args), result.stderr.strip()))
    return result.stdout.strip() if result.returncode == 0 else None


def find(env, pid, name):
    out = xdo(env, "search", "--all", "--onlyvisible", "--pid", str(pid), "--name", name, check=False)
    ids = (out or "").split()
    return ids[-1] if ids else None


def stored_place(config, section):
    """(markid, startid) of the book's section, or None."""
    try:
        with open(config, "rb") as f:
            text = f.read().decode("gbk")
    except FileNotFoundError:
        return None
    m = re.search(r"\[%s\]\r\nmarkid=(-?\d+)\r\nstartid=(-?\d+)" % re.escape(section), text)
    return (int(m.group(1)), int(m.group(2))) if m else None


def make_read_only(top):
    for folder, dirs, files in os.walk(top):
        for name in files:
            path = os.path.join(folder, name)
            os.chmod(path, stat.S_IMODE(os.lstat(path).st_mode) & ~0o222)
    for folder, dirs, files in os.walk(top, topdown=False):
        os.chmod(folder, 0o555)


def main():
    cmake, build = sys.argv[1:3]
    xenv = x_environment()
    if xenv is None:
        return SKIP
    as_user = []
    if os.geteuid() == 0:
        as_user = ["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups"]

    work = tempfile.mkdtemp(prefix="txt-readonly-")
    procs = []
    try:
        os.chmod(work, 0o755)
        prefix = install(cmake, build, os.path.join(work, "usr"))
        bin_folder = os.path.join(prefix, "bin")
        prepared = os.path.join(bin_folder, "Config.ini")
        prepared_bytes = ("[BackColor]\r\nbgcolor=15790320\r\n[font]\r\nfont-size=14\r\nfont-name=宋体\r\n"
                          "[ro%5Dbook]\r\nmarkid=1\r\nstartid=0\r\n").encode("gbk")
        with open(prepared, "wb") as f:
            f.write(prepared_bytes)
        make_read_only(prefix)
        reader = os.path.join(bin_folder, "txtreader")
        program_files = ["Config.ini", "txtbook", "txtreader"]

        home = os.path.join(work, "home")
        os.mkdir(home, 0o755)
        if as_user:
            os.chown(home, NOBODY, NOBODY)
        config_home = os.path.join(home, "config")
        config = os.path.join(config_home, APP_ID, "Config.ini")
        books = os.path.join(work, "books")
        os.mkdir(books, 0o755)
        book = os.path.join(books, "robook.txt")
        write_book(book)
        os.chmod(book, 0o644)
        bracket_book = os.path.join(books, "ro]book.txt")
        write_book(bracket_book)
        os.chmod(bracket_book, 0o644)

        env = dict(xenv, HOME=home, XDG_CONFIG_HOME=config_home, LANG="C.UTF-8")
        env.pop("XDG_RUNTIME_DIR", None)

        def start(path=book, environment=env):
            p = subprocess.Popen(as_user + [reader, path], env=environment, cwd=home,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            procs.append(p)
            return p

        def stop(p):
            p.send_signal(signal.SIGTERM)
            try:
                p.wait(timeout=10)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()

        # First run: the book named on the command line opens; no place is stored yet.
        proc = start()
        wait_for(lambda: find(xenv, proc.pid, "robook----"), "the book's caption", 30)
        time.sleep(0.5)
        assert find(xenv, proc.pid, "确认") is None, "a restore was offered for a book never read"
        xdo(xenv, "key", "ctrl+Right")
        wait_for(lambda: (stored_place(config, "robook") or (None,))[0] == 1,
                 "chapter 1 stored in " + config, 15)
        stop(proc)
        assert sorted(os.listdir(bin_folder)) == program_files, \
            "written next to the program: %r" % os.listdir(bin_folder)
        assert not os.path.exists(os.path.join(home, "Downloads")), "the download folder was made at start-up"

        # Second run: the restore question; yes returns to chapter 1, so Ctrl+Right shows chapter 2.
        proc = start()
        question = wait_for(lambda: find(xenv, proc.pid, "确认"), "the restore question", 30)
        time.sleep(0.3)
        xdo(xenv, "windowfocus", "--sync", question, check=False)
        xdo(xenv, "key", "Return")
        wait_for(lambda: find(xenv, proc.pid, "确认") is None, "the question to close", 15)
        xdo(xenv, "key", "ctrl+Right")
        wait_for(lambda: (stored_place(config, "robook") or (None,))[0] == 2,
                 "chapter 2 stored after the restore", 15)
        stop(proc)
        assert sorted(os.listdir(bin_folder)) == program_files

        # The "]" book, in Chinese: its place comes from the prepared file, under the name the
        # build before gave its section.
        proc = start(bracket_book, dict(env, LANG="zh_CN.UTF-8", LC_ALL="zh_CN.UTF-8"))
        question = wait_for(lambda: find(xenv, proc.pid, "确认"), "the restore question for ro]book", 30)
        time.sleep(0.3)
        xdo(xenv, "windowfocus", "--sync", question, check=False)
        xdo(xenv, "key", "Return")
        wait_for(lambda: find(xenv, proc.pid, "确认") is None, "the question to close", 15)
        xdo(xenv, "key", "ctrl+Right")
        wait_for(lambda: (stored_place(config, "ro]book") or (None,))[0] == 2,
                 "chapter 2 stored under [ro]book] after the restore", 15)
        stop(proc)
        assert sorted(os.listdir(bin_folder)) == program_files
        with open(prepared, "rb") as f:
            assert f.read() == prepared_bytes, "the prepared Config.ini changed"
        print("ok: read-only install as an unprivileged user keeps the place in", config)
        return 0
    finally:
        for p in procs:
            if p.poll() is None:
                p.kill()
                p.wait()
        for folder, dirs, files in os.walk(work):
            for d in dirs:
                os.chmod(os.path.join(folder, d), 0o755)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
