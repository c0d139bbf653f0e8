#!/usr/bin/env python3
"""End to end: the boss key while the book is read aloud and auto-scrolls, in the real reader
under Xvfb and openbox, LANG=zh_CN.UTF-8, driven by real X keys, with the real speech-dispatcher
and espeak-ng playing into a PulseAudio null sink of this test, whose monitor is recorded.

F5 reads aloud and F9 auto-scrolls: sound on the sink, the text moves. Ctrl+Alt+B: the main
window leaves the screen, the sink falls silent within a second and stays silent while hidden.
Ctrl+Alt+B again: the window is back with the same text at the top as just before it went (the
best vertical match of a shot of the text taken just before hiding and the first one after
showing is a small shift), the voice speaks again within seconds, and the text moves on.

All of it twice, each time in a reader of its own: with the reader in front when the key is
pressed (its Ctrl and Alt reach the reader's window before the grabbed key does, as when one
reads in it), and with another program in front.

Usage: boss_key_activities_e2e.py READER. Exits 77 (skipped) when TXT_TEST_DISPLAY is not set.
TXT_SHOTS names a folder for screenshots to look at.
"""
import os
import re
import subprocess
import sys
import time

from read_aloud_e2e import SERVICE_START, SoundSink
from xsession import SKIP, ReaderRun, find_window, run, wait_for, x_environment

SPEED = 20  # auto-scroll, pixels a second: 160 px in the time hidden, a few in a key press
HIDDEN = 8.0  # seconds the reader stays hidden
SILENT = 100  # the loudest sample that still counts as silence; the voice peaks in thousands
LOUD = 1000
NEAR = 40  # pixels the text may move between the last shot before hiding and the first after


def book_text():
    """Three long chapters of short sentences of varied length, one to three to a line: no two
    lines look alike on the screen, so a shot of the text matches itself at one shift only."""
    words = ["天亮了", "我们出发吧", "路很远", "风很大", "山那边有一座小城", "城门口站着一个老人",
             "他说话很慢", "河水向东流去", "远处传来钟声", "马儿在路边吃草", "天色渐渐暗了下来",
             "大家都累了"]
    chapters = []
    seed = 7
    for c in range(3):
        lines = ["第%s章 远行%d" % ("一二三"[c], c + 1)]
        for n in range(1, 300):
            sentences = []
            for _ in range(1 + n % 3):
                seed = (seed * 1103515245 + 12345) % 2 ** 31
                sentences.append("，".join(words[(seed >> (8 + 4 * k)) % len(words)] for k in range(1 + seed % 3)))
            lines.append("　　第%d行，" % n + "。".join(sentences) + "。")
        chapters.append("\r\n".join(lines))
    return "书名\r\n" + "\r\n".join(chapters) + "\r\n全书完。\r\n"


def geometry(window, env):
    values = dict(line.split("=", 1) for line in run("xdotool", "getwindowgeometry", "--shell", window, env=env).splitlines())
    return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])


def map_state(window, env):
    match = re.search(r"Map State:\s+(\S+)", run("xwininfo", "-id", window, env=env, check=False))
    return match.group(1) if match else None


def wm_state(window, env):
    """The window manager's state of the window (Normal, Iconic, Withdrawn), or None without one."""
    match = re.search(r"window state:\s+(\S+)", run("xprop", "-id", window, "WM_STATE", env=env, check=False))
    return match.group(1) if match else None


class TextArea:
    """Shots of the middle of the text view: the rows of its ink (text pixels: dark, whatever the
    highlight behind them), one bytes object a row."""

    def __init__(self, window, env, name):
        x, y, width, height = geometry(window, env)
        # Below the menu and the chapter list, above the status bar, left of the scroll bar.
        self.area = (x + 12, y + 90, width - 60, height - 150)
        self.env = env
        self.name = name
        self.shots = 0

    def rows(self, name=None):
        x, y, width, height = self.area
        grab = ["ffmpeg", "-loglevel", "error", "-f", "x11grab", "-video_size", "%dx%d" % (width, height),
                "-draw_mouse", "0", "-i", "%s+%d,%d" % (self.env["DISPLAY"], x, y), "-frames:v", "1"]
        raw = subprocess.run(grab + ["-pix_fmt", "gray", "-f", "rawvideo", "-"], env=self.env, capture_output=True,
                             check=True).stdout
        folder = os.environ.get("TXT_SHOTS")
        if folder and name:
            self.shots += 1
            png = "boss_activities_%s_%02d_%s.png" % (self.name, self.shots, name)
            subprocess.run(grab + ["-y", os.path.join(folder, png)], env=self.env, check=False)
        ink = bytes(1 if value < 128 else 0 for value in raw)
        return [ink[r * width:(r + 1) * width] for r in range(height)]


def shift(before, after, most=None):
    """How far the text moved up from `before` to `after`: the shift at which the most of the
    inked rows of `after` are the rows of `before`, and the share of them that are; (None, 0)
    when no shift matches at all."""
    height = len(before)
    most = min(height * 2 // 3, 400) if most is None else most
    inked_before = [any(row) for row in before]
    inked_after = [any(row) for row in after]
    best, share = None, 0.0
    for d in range(-most, most + 1):
        rows = [r for r in range(max(0, -d), min(height, height - d)) if inked_after[r] or inked_before[r + d]]
        if len(rows) < 20:
            continue
        same = sum(1 for r in rows if after[r] == before[r + d]) / len(rows)
        if same > share or (same == share and best is not None and abs(d) < abs(best)):
            best, share = d, same
    return best, share


def moves(text, start, what, timeout):
    """Waits until the text has moved up a little from the shot `start` (auto-scroll's steady
    pace, not the jump of reading aloud to a sentence out of sight)."""
    def moved():
        d, share = shift(start, text.rows(), 150)
        return d is not None and 0 < d <= 120 and share > 0.8

    try:
        wait_for(moved, what, timeout, interval=0.3)
        return True
    except TimeoutError:
        return False


def boss_key_cycle(reader, env, in_front):
    """One run of the reader: reading aloud and auto-scroll, the boss key twice, with the reader
    in front when the key is pressed or (in_front false) another program. The problems found."""
    with ReaderRun(reader, "txt-boss-activities-e2e-") as session:
        runtime = os.path.join(session.work, "runtime")
        os.mkdir(runtime, 0o700)
        sink = SoundSink(runtime)
        try:
            # The reader spawns its own speech-dispatcher in this runtime folder; it plays there.
            env = dict(env, LANG="zh_CN.UTF-8", LC_ALL="zh_CN.UTF-8", XDG_RUNTIME_DIR=runtime,
                       PULSE_SERVER=sink.server, HOME=runtime)
            env.pop("SPEECHD_ADDRESS", None)
            with open(os.path.join(os.path.dirname(session.reader), "Config.ini"), "wb") as f:
                f.write(b"[reading]\r\nautoscroll-speed=%d\r\n" % SPEED)
            book = os.path.join(session.work, "bossbook.txt")
            with open(book, "wb") as f:
                f.write(book_text().encode("gbk"))
            session.start([session.reader, book], env)
            window = wait_for(lambda: find_window("bossbook----", env), "the book's caption", 30)
            time.sleep(1.0)
            run("xdotool", "windowactivate", "--sync", window, env=env, check=False)
            # A tall window, and the caret near its bottom: reading aloud starts there and stays
            # on screen while auto-scroll, faster than the voice, carries it up for half a minute
            # (where it reached the top, the next sentence would bring its text back down).
            run("xdotool", "windowsize", "--sync", window, "900", "900", env=env)
            run("xdotool", "windowmove", "--sync", window, "40", "40", env=env)
            time.sleep(0.5)
            x, y, width, height = geometry(window, env)
            run("xdotool", "mousemove", str(x + 200), str(y + height - 80), "click", "1", env=env)
            text = TextArea(window, env, "front" if in_front else "behind")

            # Reading aloud, then auto-scroll: sound on the sink, the text moves.
            run("xdotool", "key", "F5", env=env)
            wait_for(lambda: sink.peak_over(0.5) > LOUD, "sound after F5", SERVICE_START, interval=0)
            run("xdotool", "key", "F9", env=env)
            assert moves(text, text.rows(), "the text to move", 10), "F9 did not move the text"
            peak = sink.peak_over(1.0)
            assert peak > LOUD, "reading aloud stopped when auto-scroll started (peak %d)" % peak
            if not in_front:
                session.start(["xmessage", "-geometry", "200x60+1000+900", "other program"], env)
                other = wait_for(lambda: find_window("xmessage", env), "the other program", 20)
                wait_for(lambda: map_state(other, env) == "IsViewable", "the other program on the screen", 10)
                run("xdotool", "windowfocus", "--sync", other, env=env)
                wait_for(lambda: run("xdotool", "getwindowfocus", env=env) == other, "the other program's focus", 5)

            # The boss key: the window leaves the screen, the sound stops.
            before = text.rows("before")
            run("xdotool", "key", "ctrl+alt+b", env=env)
            pressed = time.monotonic()
            wait_for(lambda: map_state(window, env) == "IsUnMapped", "the main window to leave the screen", 5)
            state = wm_state(window, env)
            assert state in (None, "Withdrawn"), "the hidden window's WM_STATE is %s" % state
            problems = []
            time.sleep(max(0.0, pressed + 1.0 - time.monotonic()))
            peak = sink.peak_over(pressed + HIDDEN - time.monotonic())
            if peak >= SILENT:
                problems.append("the voice went on while the reader was hidden (peak %d on the sink)" % peak)

            # The boss key again: the window is back with the same text at the top.
            run("xdotool", "key", "ctrl+alt+b", env=env)
            wait_for(lambda: map_state(window, env) == "IsViewable", "the main window back on the screen", 5)
            after = text.rows("after")
            d, share = shift(before, after)
            print("the text at the top moved %s px while hidden (%.0f%% of the rows match)" % (d, share * 100))
            if d is None or share < 0.8:
                problems.append("the text on show is not the text before hiding (best match %s px, %.0f%% of "
                                "the rows)" % (d, share * 100))
            elif abs(d) > NEAR:
                problems.append("the text moved %d px while the reader was hidden" % d)

            # What ran before goes on: the voice, and auto-scroll.
            try:
                wait_for(lambda: sink.peak_over(0.5) > LOUD, "the voice back", 10, interval=0)
            except TimeoutError:
                problems.append("the voice did not come back after the second press")
            if not moves(text, text.rows(), "the text to move on", 10):
                problems.append("auto-scroll did not go on after the second press")
            text.rows("resumed")
            return problems
        finally:
            sink.close()


def main():
    reader = sys.argv[1]
    env = x_environment()
    if env is None:
        return SKIP
    failed = False
    for in_front, where in [(True, "the reader in front"), (False, "another program in front")]:
        problems = boss_key_cycle(reader, env, in_front)
        for problem in problems:
            print("FAIL (%s): %s" % (where, problem))
        if not problems:
            print("ok (%s): the boss key silenced reading aloud and held auto-scroll while hidden; the second "
                  "press brought back the same text, the voice and the scrolling" % where)
        failed = failed or bool(problems)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
