#!/usr/bin/env python3
"""How long the reader takes to say a fixed sentence, in fresh starts of the reader, against the
same sentence said by speech-dispatcher's own client (spd-say) in the voice's own language.

Each start: a PulseAudio server of this run with one null sink whose monitor is recorded, a
speech-dispatcher of its own (spawned by the reader in a private runtime folder), the reader on a
one-sentence book, F5 as a real X key. The speaking time is the span from the first to the last
loud sample (pauses inside the sentence included). A start passes when that time is within 20 %
of the reference.

Usage: speech_rate_check.py READER [--starts 10] [--display :N]
Needs an X server (DISPLAY or --display; tools/test-services.sh starts one), openbox optional,
xdotool, pulseaudio, parec, speech-dispatcher with espeak-ng. Exits 1 when a start is off.
"""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

SENTENCE = "这是本章的第19句话。"
VOICE = "Chinese (Mandarin, latin as English)"
LANGUAGE = "cmn"
RATE = 16000
LOUD = 500


class Sink:
    def __init__(self, folder):
        self.folder = folder
        self.env = dict(os.environ, HOME=folder, PULSE_RUNTIME_PATH=folder, XDG_RUNTIME_DIR=folder)
        self.server = "unix:%s/native" % folder
        self.pulse = subprocess.Popen(
            ["pulseaudio", "--daemonize=no", "--system=false", "--exit-idle-time=-1", "-n", "--disable-shm=true",
             "--load=module-null-sink sink_name=rate_null",
             "--load=module-native-protocol-unix socket=%s/native auth-anonymous=1" % folder],
            env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.time() + 20
        while not os.path.exists(os.path.join(folder, "native")):
            if time.time() > deadline:
                raise RuntimeError("the sound server did not start")
            time.sleep(0.1)
        self.monitor = subprocess.Popen(
            ["parec", "-d", "rate_null.monitor", "--format=s16le", "--rate=%d" % RATE, "--channels=1",
             "--latency-msec=20"], env=dict(self.env, PULSE_SERVER=self.server), stdout=subprocess.PIPE)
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

    def mark(self):
        with self.lock:
            return len(self.samples) & ~1

    def spoken_seconds(self, start, quiet_after=1.5, limit=60):
        """Waits for sound after `start`, then for `quiet_after` seconds of silence; returns the
        span from the first to the last loud sample, or None when nothing was heard."""
        deadline = time.time() + limit
        first = last = None
        while time.time() < deadline:
            time.sleep(0.2)
            with self.lock:
                data = bytes(self.samples[start:len(self.samples) & ~1])
            values = memoryview(data).cast("h")
            loud = [i for i in range(0, len(values), 16) if abs(values[i]) > LOUD]
            if loud:
                first, last = loud[0], loud[-1]
                if (len(values) - last) / RATE >= quiet_after:
                    return (last - first) / RATE
        return None if first is None else (last - first) / RATE

    def close(self):
        for proc in (self.monitor, self.pulse):
            proc.kill()
            proc.wait()


def kill_services(folder):
    socket = os.path.join(folder, "speech-dispatcher", "speechd.sock").encode()
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                if socket in f.read():
                    os.kill(int(pid), signal.SIGKILL)
        except OSError:
            pass


def reference(sink, env):
    """The sentence said by speech-dispatcher's own client, voice and language set."""
    start = sink.mark()
    subprocess.run(["spd-say", "-w", "-o", "espeak-ng", "-l", LANGUAGE, "-y", VOICE, SENTENCE], env=env,
                   check=True, timeout=60)
    return sink.spoken_seconds(start)


def one_start(reader, sink, env, work, n):
    # A book of its own each start: no question about a stored reading place.
    name = "rate%d" % n
    book = os.path.join(work, name + ".txt")
    with open(book, "wb") as f:
        f.write((SENTENCE + "\r\n").encode("gbk"))
    proc = subprocess.Popen([reader, book], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        window = None
        deadline = time.time() + 30
        while not window and time.time() < deadline:
            found = subprocess.run(["xdotool", "search", "--name", "^%s----" % name], env=env, capture_output=True, text=True)
            window = found.stdout.split()[0] if found.stdout.split() else None
            time.sleep(0.2)
        if not window:
            raise RuntimeError("the reader's window did not show")
        subprocess.run(["xdotool", "windowactivate", "--sync", window], env=env, check=False)
        time.sleep(1.0)
        start = sink.mark()
        subprocess.run(["xdotool", "key", "F5"], env=env, check=True)
        return sink.spoken_seconds(start, limit=90)
    finally:
        proc.terminate()
        try:
            proc.wait(10)
        except subprocess.TimeoutExpired:
            proc.kill()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("reader")
    parser.add_argument("--starts", type=int, default=10)
    parser.add_argument("--display", default=os.environ.get("TXT_TEST_DISPLAY") or os.environ.get("DISPLAY"))
    args = parser.parse_args()
    if not args.display:
        print("no X display (set DISPLAY or --display)", file=sys.stderr)
        return 2
    failures = 0
    runtime = tempfile.mkdtemp(prefix="txt-speech-rate-")
    os.chmod(runtime, 0o700)
    sink = Sink(runtime)
    try:
        env = dict(os.environ, DISPLAY=args.display, LANG="zh_CN.UTF-8", LC_ALL="zh_CN.UTF-8", HOME=runtime,
                   XDG_RUNTIME_DIR=runtime, PULSE_SERVER=sink.server, XDG_CONFIG_HOME=os.path.join(runtime, "config"))
        env.pop("SPEECHD_ADDRESS", None)
        own = reference(sink, env)
        if not own:
            print("speech-dispatcher said nothing for the reference", file=sys.stderr)
            return 2
        print("reference (spd-say, %s, language %s): %.2f s" % (VOICE, LANGUAGE, own))
        for n in range(1, args.starts + 1):
            # A fresh service each start, as after a log-in.
            kill_services(runtime)
            work = tempfile.mkdtemp(prefix="start-", dir=runtime)
            took = one_start(args.reader, sink, env, work, n)
            ok = took is not None and abs(took - own) <= 0.2 * own
            failures += not ok
            print("start %2d: %s %s" % (n, "%.2f s" % took if took else "no sound", "ok" if ok else "OFF"))
    finally:
        kill_services(runtime)
        sink.close()
        shutil.rmtree(runtime, ignore_errors=True)
    print("%d of %d starts within 20 %% of the reference" % (args.starts - failures, args.starts))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
