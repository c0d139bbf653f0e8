#!/usr/bin/env python3
"""The Debian package: built with CPack, with the libraries' dependencies from dpkg-shlibdeps and
the run-time ones named by the project, installed with `apt-get install ./…deb`, the installed
txtbook run on a real book, the installed reader started under Xvfb with a book on its command
line, then removed again, also when a step fails.

The reader runs as root here: installed, it keeps Config.ini in $XDG_CONFIG_HOME, never in
/usr/bin, though root could write there.

Usage: deb_test.py CPACK BUILD_DIR TXTBOOK. Exits 77 (skipped) unless run as root on a machine
with apt-get, when TXT_TEST_DISPLAY is not set, or when the package is installed already.
"""
import glob
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from install_common import APP_ID, corpus_book
from xsession import SKIP, wait_for, write_book, x_environment

PACKAGE = "txtreader"
APT = ["apt-get", "-y", "-q", "-o", "DPkg::Lock::Timeout=300"]


def installed():
    result = subprocess.run(["dpkg-query", "-W", "-f", "${Status}", PACKAGE], capture_output=True, text=True)
    return result.returncode == 0 and "installed" in result.stdout.split()


def field(deb, name):
    return subprocess.run(["dpkg-deb", "-f", deb, name], capture_output=True, text=True, check=True).stdout.strip()


def main():
    cpack, build, built_txtbook = sys.argv[1:4]
    xenv = x_environment()
    if os.geteuid() != 0 or not shutil.which("apt-get") or xenv is None:
        print("needs root, apt-get and the test X server")
        return SKIP
    if installed():
        # Someone's own installation is not this test's to remove.
        print("the package %s is installed already; this test installs and removes it" % PACKAGE)
        return SKIP

    work = tempfile.mkdtemp(prefix="txt-deb-")
    proc = None
    try:
        subprocess.run([cpack, "-G", "DEB", "-B", work, "--config", os.path.join(build, "CPackConfig.cmake")],
                       check=True, stdout=subprocess.DEVNULL)
        debs = glob.glob(os.path.join(work, "*.deb"))
        assert len(debs) == 1, "cpack made %r" % debs
        deb = debs[0]

        # Dependencies: the libraries found by dpkg-shlibdeps, and what is loaded without linking.
        depends = field(deb, "Depends")
        for wanted in ("libc6", "libqt6widgets6", "libpcre2-8-0", "libcurl4", "fonts-noto-cjk",
                       "qt6-translations-l10n", "libqt6multimedia6", "qt6-wayland"):
            assert wanted in depends, "Depends lacks %s: %s" % (wanted, depends)
        description = field(deb, "Description")
        assert len(description.splitlines()) > 3, "no long description: %r" % description
        contents = subprocess.run(["dpkg-deb", "-c", deb], capture_output=True, text=True, check=True).stdout
        for path in ("./usr/bin/txtreader", "./usr/bin/txtbook", "./usr/share/applications/%s.desktop" % APP_ID,
                     "./usr/share/metainfo/%s.metainfo.xml" % APP_ID, "./usr/share/man/man1/txtbook.1.gz"):
            assert path in contents, path + " is not in the package"

        subprocess.run(APT + ["install", "--no-install-recommends", deb], check=True,
                       env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"), stdout=subprocess.DEVNULL)
        assert installed(), "apt-get did not install the package"

        # The installed txtbook on a real book (or the test book where the corpus is missing).
        book = corpus_book()
        if not book:
            book = os.path.join(work, "debbook.txt")
            write_book(book)
        got = subprocess.run(["/usr/bin/txtbook", "chapters", book], capture_output=True, check=True).stdout
        expected = subprocess.run([built_txtbook, "chapters", book], capture_output=True, check=True).stdout
        assert got == expected and got.count(b"\n") >= 5, "the installed txtbook lists other chapters"

        # The installed reader with a book on its command line.
        home = os.path.join(work, "home")
        os.mkdir(home)
        env = dict(xenv, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"), LANG="C.UTF-8")
        reader_book = os.path.join(work, "debbook.txt")
        if not os.path.exists(reader_book):
            write_book(reader_book)
        proc = subprocess.Popen(["/usr/bin/txtreader", reader_book], env=env, cwd=home,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(lambda: subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(proc.pid), "--name",
                                         "debbook----"], env=xenv, capture_output=True).returncode == 0,
                 "the installed reader's window with the book", 30)
        time.sleep(1.5)  # a tick of the auto-save
        proc.send_signal(signal.SIGTERM)
        proc.wait(timeout=10)
        proc = None
        config = os.path.join(home, "config", APP_ID, "Config.ini")
        assert os.path.exists(config), "no Config.ini in the user's configuration folder"
        for stray in ("/usr/bin/Config.ini", "/usr/bin/down"):
            assert not os.path.exists(stray), stray + " was written"
        print("ok: %s built, installed, run and removed; Depends: %s" % (os.path.basename(deb), depends))
        return 0
    finally:
        if proc is not None and proc.poll() is None:
            proc.kill()
            proc.wait()
        if installed():
            subprocess.run(APT + ["purge", PACKAGE], env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"),
                           stdout=subprocess.DEVNULL)
        if installed() or os.path.exists("/usr/bin/txtreader"):
            print("FAIL: the package is still installed")
            sys.exit(1)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
