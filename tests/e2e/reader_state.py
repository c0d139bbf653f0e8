"""What the end-to-end tests of the reader's kept state share: its Config.ini read back, a book
whose every line differs (so that a place one line off shows), the screen's pixels."""
import re
import subprocess

from xsession import run

NUMERALS = "一二三四五六七八九十"


def write_distinct_book(path, chapters=5, lines=60):
    """A GBK book of `chapters` chapters, 第一章 on, each line of it different from all others."""
    parts = ["书名：会话的书\r\n", "作者：无名\r\n"]
    for c in range(chapters):
        parts.append("第%s章 标题%d\r\n" % (NUMERALS[c], c + 1))
        for i in range(lines):
            parts.append("　　卷%d段%d：这一行与别的行都不一样，编号%04d。\r\n" % (c + 1, i + 1, c * 1000 + i))
    parts.append("全书完，以下是结尾的三十多个字，为了让最后一章足够长一些。\r\n")
    with open(path, "wb") as f:
        f.write("".join(parts).encode("gbk"))


def read_config(path):
    """Config.ini as {section: {key: value}} (GBK, as the reader writes it); {} when missing."""
    try:
        with open(path, "rb") as f:
            text = f.read().decode("gbk")
    except FileNotFoundError:
        return {}
    sections = {}
    current = None
    for line in text.splitlines():
        line = line.strip()
        if line.startswith("[") and line.endswith("]"):
            current = sections.setdefault(line[1:-1], {})
        elif current is not None and "=" in line:
            key, value = line.split("=", 1)
            current[key] = value
    return sections


def write_config(path, sections):
    """Writes {section: {key: value}} as the reader does: GBK, CR LF."""
    text = "".join("[%s]\r\n" % name + "".join("%s=%s\r\n" % kv for kv in keys.items())
                   for name, keys in sections.items())
    with open(path, "wb") as f:
        f.write(text.encode("gbk"))


def recent_books(config):
    """The [recent] list as (permille, path) pairs, newest first."""
    books = []
    for i in range(1, 11):
        value = config.get("recent", {}).get(str(i), "")
        match = re.fullmatch(r"(\d+),(.+)", value)
        if not match:
            continue
        raw = re.sub(rb"%([0-9A-Fa-f]{2})", lambda m: bytes([int(m.group(1), 16)]), match.group(2).encode("gbk"))
        books.append((int(match.group(1)), raw.decode("gb18030")))
    return books


def reader_windows(pid, name, env):
    """The reader's visible windows whose name holds `name`."""
    return run("xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid), "--name", name,
               env=env, check=False).split()


def wait_exit(proc, timeout):
    """The process's exit code once it ends by itself, or None when it is still running."""
    try:
        return proc.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        return None


def window_geometry(window, env):
    """(x, y, width, height) of a window's inside on the screen."""
    out = run("xwininfo", "-id", window, env=env)
    value = lambda name: int(re.search(r"%s:\s+(-?\d+)" % re.escape(name), out).group(1))
    return value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"), value("Height")


def grab(env, x, y, width, height):
    """The screen's pixels in a rectangle: a list of rows, each row the bytes of its RGB pixels."""
    out = subprocess.run(["ffmpeg", "-loglevel", "error", "-f", "x11grab", "-draw_mouse", "0", "-video_size",
                          "%dx%d" % (width, height), "-i", "%s+%d,%d" % (env["DISPLAY"], x, y), "-frames:v", "1",
                          "-f", "rawvideo", "-pix_fmt", "rgb24", "-"], env=env, check=True, capture_output=True).stdout
    stride = width * 3
    assert len(out) == stride * height, "ffmpeg gave %d bytes for %dx%d" % (len(out), width, height)
    return [out[i * stride:(i + 1) * stride] for i in range(height)]


def save_png(rows, path):
    """Keeps a grab to look at (ffmpeg turns the raw pixels into a PNG)."""
    if not rows:
        return
    width = len(rows[0]) // 3
    subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgb24", "-video_size",
                    "%dx%d" % (width, len(rows)), "-i", "-", path], input=b"".join(rows), check=False)
