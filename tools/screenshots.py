#!/usr/bin/env python3
"""Pictures of the real reader for README, the user guide and the AppStream metadata.

Runs the built reader under Xvfb with openbox, in the Chinese locale (zh_CN.UTF-8), on a real
novel of tests/data/corpus, and writes PNG files into a folder:

  reader-chapter.png   a chapter of 红楼梦 on show (护眼 theme, a larger CJK font)
  reader-find.png      查找 (Ctrl+F) with its hits listed over a chapter, in the 夜间 theme
  first-window.png     the window with no book open: the hint and 最近阅读's last books

Each picture is the window's inside (menu bar to status bar), without the window manager's frame.
It fails (exit status 1) when the reader does not draw a chapter: the text view of the chapter
pictures must hold lines of text, and the first window's hint must be drawn. The check
looks at the pixels, not at a stored picture.

Usage: python3 tools/screenshots.py [--reader build/app/txtreader] [--out docs/images]

It uses the X server named by TXT_TEST_DISPLAY when the test services run one (the test command
does), otherwise it starts Xvfb and openbox of its own and stops them at the end.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
WIDTH, HEIGHT = 900, 640  # the window's inside in the pictures


def run(args, env, check=True):
    return subprocess.run(args, env=env, check=check, capture_output=True, text=True).stdout.strip()


def wait_for(predicate, what, timeout=30, interval=0.1):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(interval)
    raise TimeoutError("timed out waiting for " + what)


class XServer:
    """The X server the pictures are taken on: the test services' one, or one of our own."""

    def __init__(self):
        self.procs = []
        display = os.environ.get("TXT_TEST_DISPLAY")
        if not display:
            n = 120
            while os.path.exists("/tmp/.X%d-lock" % n) or os.path.exists("/tmp/.X11-unix/X%d" % n):
                n += 1
            display = ":%d" % n
            self.procs.append(subprocess.Popen(["Xvfb", display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
            env = dict(os.environ, DISPLAY=display)
            wait_for(lambda: subprocess.run(["xdpyinfo"], env=env, capture_output=True).returncode == 0, "Xvfb", 10)
            if shutil.which("openbox"):
                self.procs.append(subprocess.Popen(["openbox", "--sm-disable"], env=env,
                                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
                wait_for(lambda: "window id" in run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env, False),
                         "openbox", 10)
        self.env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", LANG="zh_CN.UTF-8",
                        LC_ALL="zh_CN.UTF-8", LANGUAGE="zh_CN")
        self.env.pop("WAYLAND_DISPLAY", None)

    def stop(self):
        for proc in reversed(self.procs):
            proc.terminate()
            proc.wait()


def write_config(path, sections):
    """Config.ini as the reader writes it: GBK, CR LF."""
    text = "".join("[%s]\r\n" % name + "".join("%s=%s\r\n" % kv for kv in keys.items())
                   for name, keys in sections.items())
    with open(path, "wb") as f:
        f.write(text.encode("gbk"))


def grab(env, x, y, width, height):
    """The screen's pixels in a rectangle: rows of RGB bytes."""
    out = subprocess.run(["ffmpeg", "-loglevel", "error", "-f", "x11grab", "-draw_mouse", "0", "-video_size",
                          "%dx%d" % (width, height), "-i", "%s+%d,%d" % (env["DISPLAY"], x, y), "-frames:v", "1",
                          "-f", "rawvideo", "-pix_fmt", "rgb24", "-"], env=env, check=True, capture_output=True).stdout
    stride = width * 3
    return [out[i * stride:(i + 1) * stride] for i in range(height)]


def save_png(rows, path):
    width = len(rows[0]) // 3
    subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgb24", "-video_size",
                    "%dx%d" % (width, len(rows)), "-i", "-", path], input=b"".join(rows), check=True)


def text_lines(rows, left, top, right, bottom):
    """How many lines of text are drawn in a part of a picture: bands of rows that hold pixels far
    from the part's most common colour (its background)."""
    counts = {}
    for row in rows[top:bottom]:
        for i in range(left, right, 2):
            p = row[i * 3:i * 3 + 3]
            counts[p] = counts.get(p, 0) + 1
    background = max(counts, key=counts.get)
    lines, inside = 0, False
    for row in rows[top:bottom]:
        ink = 0
        for i in range(left, right):
            p = row[i * 3:i * 3 + 3]
            if sum(abs(p[k] - background[k]) for k in range(3)) > 150:
                ink += 1
        if ink >= 3 and not inside:
            lines += 1
        inside = ink >= 3
    return lines


class Reader:
    """One run of the reader from a program folder of its own (its Config.ini lives there)."""

    def __init__(self, server, reader, work, config, args):
        self.env = server.env
        program = os.path.join(work, "program")
        shutil.rmtree(program, ignore_errors=True)
        os.mkdir(program)
        shutil.copy2(reader, program)
        write_config(os.path.join(program, "Config.ini"), config)
        self.proc = subprocess.Popen([os.path.join(program, os.path.basename(reader))] + args, env=self.env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.helpers = []  # other programs started for this run

    def window(self, name):
        def find():
            # The main window, not the tray icon's (which may carry the same name).
            ids = run(["xdotool", "search", "--onlyvisible", "--pid", str(self.proc.pid), "--name", name],
                      self.env, False).split()
            sized = [(self.geometry(i)[2] * self.geometry(i)[3], i) for i in ids]
            sized = [s for s in sized if s[0] > 200 * 200]
            return max(sized)[1] if sized else None
        window = wait_for(find, "the window named " + name)
        run(["xdotool", "windowsize", "--sync", window, str(WIDTH), str(HEIGHT)], self.env, False)
        run(["xdotool", "windowactivate", "--sync", window], self.env, False)
        run(["xdotool", "mousemove", "1279", "1023"], self.env, False)
        time.sleep(1.0)
        return window

    def geometry(self, window):
        out = run(["xwininfo", "-id", window], self.env)
        value = lambda key: int(out.split(key + ":")[1].split()[0])
        return value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"), value("Height")

    def stop(self):
        for proc in [self.proc] + self.helpers:
            proc.kill()
            proc.wait()


def color_value(r, g, b):
    return str(b * 65536 + g * 256 + r)


# What the settings dialog's 主题 page stores for a theme: its name, and its background and text
# colours where 背景 and 字体 keep theirs.
THEMES = {"sepia": ((245, 236, 215), (91, 70, 54)), "night": ((30, 30, 30), (200, 200, 200))}


def look(font_size, theme):
    background, text = THEMES[theme]
    return {"BackColor": {"bgcolor": color_value(*background)},
            "font": {"font-size": str(font_size), "font-color": color_value(*text), "font-name": "Noto Serif CJK SC"},
            "theme": {"name": theme},
            "typeset": {"line-spacing": "130", "hide-blank-lines": "1", "margin-left": "24", "margin-right": "24"}}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--reader", default=os.path.join(ROOT, "build/app/txtreader"))
    parser.add_argument("--out", default=os.path.join(ROOT, "docs/images"))
    options = parser.parse_args()
    for tool in ("Xvfb", "xdotool", "xwininfo", "xclip", "ffmpeg"):
        if not shutil.which(tool) and not (tool == "Xvfb" and os.environ.get("TXT_TEST_DISPLAY")):
            print("missing: " + tool)
            return 1
    if not os.path.exists(options.reader):
        print("no reader at %s: build it first (cmake --build build --target txtreader)" % options.reader)
        return 1
    os.makedirs(options.out, exist_ok=True)

    server = XServer()
    work = tempfile.mkdtemp(prefix="txt-screenshots-")
    failures = []
    try:
        books = []
        for name, source in (("红楼梦", "hongloumeng-gbk.txt"), ("西游记", "xiyouji-gbk.txt"),
                             ("水浒传", "shuihu-gbk.txt"), ("三国演义", "sanguo-gbk.txt")):
            path = os.path.join(work, name + ".txt")
            shutil.copy(os.path.join(ROOT, "tests/data/corpus", source), path)
            books.append(path)

        # A chapter on show.
        reader = Reader(server, options.reader, work, look(13, "sepia"), [books[0]])
        try:
            window = reader.window("红楼梦----")
            run(["xdotool", "key", "--clearmodifiers", "ctrl+Right"], reader.env)  # 第一回 → 第二回
            time.sleep(1.0)
            x, y, w, h = reader.geometry(window)
            rows = grab(reader.env, x, y, w, h)
            save_png(rows, os.path.join(options.out, "reader-chapter.png"))
            lines = text_lines(rows, 40, 110, w - 60, h - 40)
            if lines < 8:
                failures.append("reader-chapter.png: %d lines of text in the view, expected a chapter" % lines)
        finally:
            reader.stop()

        # Finding in the whole book (Ctrl+F), in the night theme.
        reader = Reader(server, options.reader, work, look(12, "night"), [books[1]])
        try:
            window = reader.window("西游记----")
            x, y, w, h = reader.geometry(window)
            lines = text_lines(grab(reader.env, x, y, w, h), 40, 110, w - 60, h - 40)
            if lines < 8:
                failures.append("reader-find.png: %d lines of text in the view, expected a chapter" % lines)
            run(["xdotool", "key", "--clearmodifiers", "ctrl+f"], reader.env)
            time.sleep(0.5)
            # The word goes in as pasted: typing CJK through xdotool loses characters.
            # xclip serves the paste in the foreground (-quiet) and is ended with the reader.
            clip = subprocess.Popen(["xclip", "-quiet", "-loops", "1", "-selection", "clipboard"], env=reader.env,
                                    stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            reader.helpers.append(clip)
            clip.stdin.write("七星剑".encode())
            clip.stdin.close()
            time.sleep(0.3)
            run(["xdotool", "key", "--clearmodifiers", "ctrl+v"], reader.env)
            time.sleep(2.0)
            run(["xdotool", "key", "Return"], reader.env)
            time.sleep(3.0)
            save_png(grab(reader.env, x, y, w, h), os.path.join(options.out, "reader-find.png"))
        finally:
            reader.stop()

        # The first window: no book, the last books opened listed.
        recent = {str(i + 1): "%d,%s" % (permille, path)
                  for i, (permille, path) in enumerate(zip((420, 130, 900), books[:3]))}
        reader = Reader(server, options.reader, work, {"recent": recent}, [])
        try:
            window = reader.window("Sail With Me")
            x, y, w, h = reader.geometry(window)
            rows = grab(reader.env, x, y, w, h)
            save_png(rows, os.path.join(options.out, "first-window.png"))
            lines = text_lines(rows, 40, 110, w - 60, h - 40)
            if lines < 4:
                failures.append("first-window.png: %d lines of the hint drawn, expected the hint" % lines)
        finally:
            reader.stop()
    finally:
        shutil.rmtree(work, ignore_errors=True)
        server.stop()

    for failure in failures:
        print("FAIL:", failure)
    if failures:
        return 1
    print("ok: reader-chapter.png, reader-find.png, first-window.png in " + options.out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
