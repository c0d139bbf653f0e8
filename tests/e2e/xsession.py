"""What the end-to-end tests share: the test X server's environment, waiting, a small book."""
import os
import shutil
import subprocess
import tempfile
import time

SKIP = 77  # ctest's SKIP_RETURN_CODE for these tests


def x_environment():
    """The environment for programs on the test X server, or None when there is none."""
    display = os.environ.get("TXT_TEST_DISPLAY")
    if not display:
        print("TXT_TEST_DISPLAY is not set: no X server for the end-to-end test")
        return None
    env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb")
    env.pop("WAYLAND_DISPLAY", None)
    return env


def run(*args, env, check=True):
    """Runs a command on the test X server; its output, stripped."""
    return subprocess.run(args, env=env, check=check, capture_output=True, text=True).stdout.strip()


def find_window(name, env):
    """The first window whose name holds `name`, or None."""
    ids = run("xdotool", "search", "--name", name, env=env, check=False).split()
    return ids[0] if ids else None


def wait_for(predicate, what, timeout, interval=0.02):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(interval)
    raise TimeoutError("timed out waiting for " + what)


def write_book(path, line_end="\n", paragraph_repeats=20):
    """A GBK book of five chapters, 第一章 to 第五章, with a tail longer than thirty characters."""
    chapters = "".join("第%s章 标题%d%s%s%s" % ("一二三四五"[i], i + 1, line_end,
                                              ("第%d章的正文。" % (i + 1)) * paragraph_repeats, line_end)
                       for i in range(5))
    text = "书名" + line_end + "作者" + line_end + chapters + "全书完，以下是结尾的三十多个字，为了让最后一章足够长。" + line_end
    with open(path, "wb") as f:
        f.write(text.encode("gbk"))


class ReaderRun:
    """A temporary folder with a program folder that holds a copy of the reader (its settings go
    there). Used in a with block: the programs started through it are killed and the folder is
    removed at the end."""

    def __init__(self, reader, prefix):
        self.work = tempfile.mkdtemp(prefix=prefix)
        program = os.path.join(self.work, "program")
        os.mkdir(program)
        shutil.copy2(reader, program)
        self.reader = os.path.join(program, os.path.basename(reader))
        self.procs = []

    def start(self, args, env):
        proc = subprocess.Popen(args, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.procs.append(proc)
        return proc

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        for proc in self.procs:
            proc.kill()
            proc.wait()
        shutil.rmtree(self.work, ignore_errors=True)
        return False
