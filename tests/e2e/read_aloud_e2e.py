#!/usr/bin/env python3
"""End to end: reading aloud in the real reader under Xvfb and openbox, LANG=zh_CN.UTF-8, driven
by real X keys, with the real speech-dispatcher and espeak-ng playing into a PulseAudio null sink
of this test, whose monitor is recorded. F5 starts: sound on the sink, and the sentence spoken
drawn in the highlight colour. F5 pauses: silence, the highlight stays. F5 resumes: sound again.
Shift+F5 stops: silence, and the highlight is gone from the screen.

Usage: read_aloud_e2e.py READER. Exits 77 (skipped) when TXT_TEST_DISPLAY is not set.
TXT_SHOTS names a folder for screenshots to look at.
"""
import os
import signal
import subprocess
import sys
import threading
import time

from xsession import SKIP, ReaderRun, find_window, run, wait_for, x_environment

HIGHLIGHT = bytes((255, 226, 128))  # the view's colour for the sentence spoken
# The service may first have to start and list its voices (seconds on a busy machine).
SERVICE_START = 90


class SoundSink:
    """A PulseAudio server with one null sink, and a recording of its monitor (16 kHz, mono,
    16 bits) that goes on in the background."""

    def __init__(self, folder):
        self.folder = folder
        self.env = dict(os.environ, HOME=folder, PULSE_RUNTIME_PATH=folder, XDG_RUNTIME_DIR=folder)
        self.server = "unix:%s/native" % folder
        self.pulse = subprocess.Popen(
            ["pulseaudio", "--daemonize=no", "--system=false", "--exit-idle-time=-1", "-n", "--disable-shm=true",
             "--load=module-null-sink sink_name=e2e_null",
             "--load=module-native-protocol-unix socket=%s/native auth-anonymous=1" % folder],
            env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(lambda: os.path.exists(os.path.join(folder, "native")), "the sound server", 20)
        self.monitor = subprocess.Popen(
            ["parec", "-d", "e2e_null.monitor", "--format=s16le", "--rate=16000", "--channels=1",
             "--latency-msec=50"], env=dict(self.env, PULSE_SERVER=self.server), stdout=subprocess.PIPE)
        self.samples = bytearray()
        self.lock = threading.Lock()
        threading.Thread(target=self._record, daemon=True).start()

    def _record(self):
        while True:
            chunk = self.monitor.stdout.read1(4096)
            if not chunk:
                return
            with self.lock:
                self.samples += chunk

    def peak_over(self, seconds):
        """The loudest sample the sink plays within the next `seconds`."""
        with self.lock:
            start = len(self.samples) & ~1
        time.sleep(seconds)
        with self.lock:
            data = bytes(self.samples[start:len(self.samples) & ~1])
        values = memoryview(data).cast("h")
        return max((abs(v) for v in values), default=0)

    def close(self):
        # The speech-dispatcher the reader spawned in this folder (its modules end with it).
        socket = os.path.join(self.folder, "speech-dispatcher", "speechd.sock")
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open("/proc/%s/cmdline" % pid, "rb") as f:
                    if socket.encode() in f.read():
                        os.kill(int(pid), signal.SIGKILL)
            except OSError:
                pass
        for proc in (self.monitor, self.pulse):
            proc.kill()
            proc.wait()


def highlight_pixels(window, env, name=None):
    """Pixels of the window drawn in the highlight colour (a screenshot of the X server)."""
    values = dict(line.split("=", 1) for line in run("xdotool", "getwindowgeometry", "--shell", window, env=env).splitlines())
    x, y, width, height = (int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))
    raw = subprocess.run(["ffmpeg", "-loglevel", "error", "-f", "x11grab", "-video_size", "%dx%d" % (width, height),
                          "-i", "%s+%d,%d" % (env["DISPLAY"], x, y), "-frames:v", "1", "-pix_fmt", "rgb24",
                          "-f", "rawvideo", "-"], env=env, capture_output=True, check=True).stdout
    folder = os.environ.get("TXT_SHOTS")
    if folder and name:
        subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "x11grab", "-video_size", "%dx%d" % (width, height),
                        "-i", "%s+%d,%d" % (env["DISPLAY"], x, y), "-frames:v", "1", os.path.join(folder, name)],
                       env=env, check=False)
    return sum(1 for i in range(0, len(raw) - 2, 3) if raw[i:i + 3] == HIGHLIGHT)


def main():
    reader = sys.argv[1]
    env = x_environment()
    if env is None:
        return SKIP
    with ReaderRun(reader, "txt-read-aloud-e2e-") as session:
        runtime = os.path.join(session.work, "runtime")
        os.mkdir(runtime, 0o700)
        sink = SoundSink(runtime)
        try:
            # The reader spawns its own speech-dispatcher in this runtime folder; it plays there.
            env = dict(env, LANG="zh_CN.UTF-8", LC_ALL="zh_CN.UTF-8", XDG_RUNTIME_DIR=runtime,
                       PULSE_SERVER=sink.server, HOME=runtime)
            env.pop("SPEECHD_ADDRESS", None)
            # Enough short sentences to go on speaking through the whole test.
            lines = ["第一章 出发"] + ["　　第%d句，天亮了，我们出发吧。路很远，风很大。" % n for n in range(1, 200)]
            book = os.path.join(session.work, "speechbook.txt")
            with open(book, "wb") as f:
                f.write(("书名\r\n" + "\r\n".join(lines) + "\r\n").encode("gbk"))
            session.start([session.reader, book], env)
            window = wait_for(lambda: find_window("speechbook----", env), "the book's caption", 30)
            time.sleep(1.0)
            run("xdotool", "windowactivate", "--sync", window, env=env, check=False)
            assert sink.peak_over(1.0) == 0, "sound on the sink before reading"
            assert highlight_pixels(window, env) == 0, "a highlight before reading"

            run("xdotool", "key", "F5", env=env)
            wait_for(lambda: sink.peak_over(0.5) > 1000, "sound after F5", SERVICE_START, interval=0)
            drawn = highlight_pixels(window, env, "read_aloud_speaking.png")
            assert drawn > 200, "the sentence spoken is not drawn highlighted (%d pixels)" % drawn

            run("xdotool", "key", "F5", env=env)
            time.sleep(0.5)
            peak = sink.peak_over(1.5)
            assert peak == 0, "sound while paused (peak %d)" % peak
            assert highlight_pixels(window, env, "read_aloud_paused.png") > 200, "the highlight went at the pause"

            run("xdotool", "key", "F5", env=env)
            wait_for(lambda: sink.peak_over(0.5) > 1000, "sound after F5 resumed", 30, interval=0)

            run("xdotool", "key", "shift+F5", env=env)
            time.sleep(0.5)
            peak = sink.peak_over(1.5)
            assert peak == 0, "sound after Shift+F5 (peak %d)" % peak
            left = highlight_pixels(window, env, "read_aloud_stopped.png")
            assert left == 0, "the highlight stays after Shift+F5 (%d pixels)" % left
            print("ok: F5 speaks with the sentence highlighted, pauses in silence, resumes; Shift+F5 stops")
            return 0
        finally:
            sink.close()


if __name__ == "__main__":
    sys.exit(main())
