#!/usr/bin/env python3
"""End to end: two reader profiles (two program folders, each with its own Config.ini) carry a
reading place across through the real WebDAV server of the test command (lighttpd on 127.0.0.1,
TXT_TEST_WEBDAV). The real reader runs under Xvfb and openbox with LANG=zh_CN.UTF-8.

"Work" opens a GBK book, asks for the password once (no secret store runs here: the bar at the
top of the text takes it, typed as real X keys), goes to chapter 6 with Ctrl+G and is left by
文件 → 退出. "Home" opens the same novel as UTF-8 under another name, is given the password, and
shows the offer "在另一台电脑上读到了 第6章（…），跳转？" at the top of its text: the text view's
pixels change there. Alt+J jumps; after 退出 home's Config.ini holds chapter 6 (markid=5) as its
place, and neither profile's Config.ini holds the password. With TXT_SHOTS=folder the screens
are kept there as PNG files.

Usage: sync_e2e.py READER. Exits 77 (skipped) when TXT_TEST_DISPLAY is not set.
"""
import os
import sys
import time

from reader_state import grab, read_config, save_png, wait_exit, window_geometry
from xsession import SKIP, ReaderRun, find_window, run, wait_for, x_environment

NUMERALS = "一二三四五六七八九十"


def novel():
    parts = ["书名：两台电脑\n", "作者：无名\n"]
    for c in range(10):
        parts.append("第%s章 标题%d\n" % (NUMERALS[c], c + 1))
        for i in range(80):
            parts.append("　　卷%d段%d：这一行与别的行都不一样，编号%04d。\n" % (c + 1, i + 1, c * 1000 + i))
    return "".join(parts)


def keys(env, *names):
    run("xdotool", "key", "--clearmodifiers", *names, env=env)
    time.sleep(0.3)


def type_text(env, text):
    run("xdotool", "type", "--delay", "20", text, env=env)
    time.sleep(0.2)


def screen(env, window):
    x, y, width, height = window_geometry(window, env)
    return grab(env, x, y, width, height)


def configure(program_folder, server, folder):
    with open(os.path.join(program_folder, "Config.ini"), "wb") as f:
        f.write(("[sync]\r\nurl=%s\r\nuser=%s\r\nfolder=%s\r\n" % (server, os.environ["TXT_TEST_WEBDAV_USER"], folder))
                .encode("gbk"))


def start(session, book, title, env):
    proc = session.start([session.reader, book], env)
    window = wait_for(lambda: find_window(title + "----", env), "the book's caption", 30)
    run("xdotool", "windowactivate", "--sync", window, env=env, check=False)
    time.sleep(1.0)
    return proc, window


def give_password(env, window):
    """The bar asks once this session: the password typed into it, Return."""
    time.sleep(1.5)  # the secret store is asked first; none runs here
    run("xdotool", "windowactivate", "--sync", window, env=env, check=False)
    type_text(env, os.environ["TXT_TEST_WEBDAV_PASSWORD"])
    keys(env, "Return")


def leave(env, proc):
    keys(env, "alt+f")
    keys(env, "x")  # 退出
    assert wait_exit(proc, 10) is not None, "the reader still runs 10 s after 退出"


def main():
    reader = sys.argv[1]
    env = x_environment()
    if env is None:
        return SKIP
    server = os.environ.get("TXT_TEST_WEBDAV")
    assert server, "the test command started no WebDAV server (TXT_TEST_WEBDAV)"
    # No secret store on this private desktop: the password is asked for.
    env = dict(env, LANG="zh_CN.UTF-8", LC_ALL="zh_CN.UTF-8")
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    shots = os.environ.get("TXT_SHOTS")
    folder = "e2e-%d/" % os.getpid()
    with ReaderRun(reader, "txt-sync-work-") as work, ReaderRun(reader, "txt-sync-home-") as home:
        text = novel()
        work_book = os.path.join(work.work, "两台电脑.txt")
        with open(work_book, "wb") as f:
            f.write(text.replace("\n", "\r\n").encode("gbk"))
        home_book = os.path.join(home.work, "家里的副本.txt")
        with open(home_book, "wb") as f:
            f.write(text.encode("utf-8"))
        configure(os.path.dirname(work.reader), server, folder)
        configure(os.path.dirname(home.reader), server, folder)

        # Work: read on to chapter 6.
        proc, window = start(work, work_book, "两台电脑", env)
        give_password(env, window)
        time.sleep(1.0)
        keys(env, "ctrl+g")
        type_text(env, "6")
        keys(env, "Return")
        time.sleep(3.0)  # the place is noted (every 2 s)
        if shots:
            save_png(screen(env, window), os.path.join(shots, "sync-work.png"))
        leave(env, proc)
        work.procs.clear()
        work_config = read_config(os.path.join(os.path.dirname(work.reader), "Config.ini"))
        assert work_config.get("两台电脑", {}).get("markid") == "5", "work's place is %r" % work_config.get("两台电脑")

        # Home: the same novel, another name and encoding; the offer comes at opening.
        proc, window = start(home, home_book, "家里的副本", env)
        before = screen(env, window)
        give_password(env, window)
        # The offer bar pushes the text down: many rows of the window change.
        wait_for(lambda: sum(a != b for a, b in zip(before, screen(env, window))) > 30, "the offer to jump", 20,
                 interval=0.3)
        time.sleep(0.5)
        if shots:
            save_png(screen(env, window), os.path.join(shots, "sync-offer.png"))
        run("xdotool", "windowactivate", "--sync", window, env=env, check=False)
        keys(env, "alt+j")  # 跳转
        time.sleep(3.0)
        if shots:
            save_png(screen(env, window), os.path.join(shots, "sync-jumped.png"))
        leave(env, proc)
        home.procs.clear()
        home_config_path = os.path.join(os.path.dirname(home.reader), "Config.ini")
        home_config = read_config(home_config_path)
        assert home_config.get("家里的副本", {}).get("markid") == "5", \
            "home did not jump to chapter 6: %r" % home_config.get("家里的副本")
        for path in (home_config_path, os.path.join(os.path.dirname(work.reader), "Config.ini")):
            with open(path, "rb") as f:
                assert os.environ["TXT_TEST_WEBDAV_PASSWORD"].encode() not in f.read(), "the password is in " + path
        print("ok: chapter 6 read at work was offered and taken at home")
        return 0


if __name__ == "__main__":
    sys.exit(main())
