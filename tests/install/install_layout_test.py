#!/usr/bin/env python3
"""The installed layout: binaries, desktop entry, AppStream metadata, icons and manual pages land
where a desktop finds them, the validators accept the installed files, and the installed
txtbook splits a real book as the built one does.

Usage: install_layout_test.py CMAKE BUILD_DIR TXTBOOK
"""
import gzip
import os
import shutil
import struct
import subprocess
import sys
import tempfile

from install_common import APP_ID, corpus_book, install

EXPECTED = [
    "bin/txtreader",
    "bin/txtbook",
    "share/applications/%s.desktop" % APP_ID,
    "share/metainfo/%s.metainfo.xml" % APP_ID,
    "share/icons/hicolor/scalable/apps/%s.svg" % APP_ID,
    "share/man/man1/txtreader.1.gz",
    "share/man/man1/txtbook.1.gz",
    # The user guide that 帮助 → 用户手册 opens, with a picture it shows.
    "share/doc/txtreader/zh/用户手册.html",
    "share/doc/txtreader/images/reader-chapter.png",
] + ["share/icons/hicolor/%dx%d/apps/%s.png" % (s, s, APP_ID) for s in (16, 32, 48, 64, 128, 256)]


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n", path + " is no PNG"
    return struct.unpack(">II", head[16:24])


def desktop_entry(path):
    entry = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            if "=" in line and not line.startswith("#"):
                key, value = line.rstrip("\n").split("=", 1)
                entry[key] = value
    return entry


def main():
    cmake, build, built_txtbook = sys.argv[1:4]
    failures = []
    with tempfile.TemporaryDirectory(prefix="txt-install-") as work:
        prefix = install(cmake, build, os.path.join(work, "usr"))

        for rel in EXPECTED:
            if not os.path.isfile(os.path.join(prefix, rel)):
                failures.append("missing: " + rel)
        for rel in ("bin/txtreader", "bin/txtbook"):
            if os.path.exists(os.path.join(prefix, rel)) and not os.access(os.path.join(prefix, rel), os.X_OK):
                failures.append("not executable: " + rel)
        for s in (16, 32, 48, 64, 128, 256):
            path = os.path.join(prefix, "share/icons/hicolor/%dx%d/apps/%s.png" % (s, s, APP_ID))
            if os.path.exists(path) and png_size(path) != (s, s):
                failures.append("icon %dx%d is %r" % (s, s, png_size(path)))

        # The desktop's view of the entry: what starts the reader and what it opens.
        entry_path = os.path.join(prefix, "share/applications/%s.desktop" % APP_ID)
        entry = desktop_entry(entry_path)
        for key, value in (("Exec", "txtreader %f"), ("Icon", APP_ID), ("MimeType", "text/plain;"),
                           ("Name[zh_CN]", "澜舟墨影TXT小说阅读器"), ("Type", "Application")):
            if entry.get(key) != value:
                failures.append("desktop entry %s=%r, expected %r" % (key, entry.get(key), value))
        for key in ("Name", "GenericName", "Comment", "Categories"):
            if not entry.get(key):
                failures.append("desktop entry has no " + key)

        # The validators, on the installed files.
        result = subprocess.run(["desktop-file-validate", entry_path], capture_output=True, text=True)
        if result.returncode != 0 or result.stdout.strip():
            failures.append("desktop-file-validate: " + result.stdout + result.stderr)
        metainfo = os.path.join(prefix, "share/metainfo/%s.metainfo.xml" % APP_ID)
        result = subprocess.run(["appstreamcli", "validate", "--pedantic", "--no-net", metainfo],
                                capture_output=True, text=True)
        if result.returncode != 0 or any(line[:2] in ("E:", "W:", "I:") for line in result.stdout.splitlines()):
            failures.append("appstreamcli validate --pedantic: " + result.stdout + result.stderr)

        # The manual pages render without complaint (where man is there: it is not on every machine).
        for page in ("txtreader.1.gz", "txtbook.1.gz"):
            path = os.path.join(prefix, "share/man/man1", page)
            if os.path.exists(path):
                with gzip.open(path, "rt", encoding="utf-8") as f:
                    if not f.read().startswith(".TH "):
                        failures.append("man %s: no .TH header" % page)
            if os.path.exists(path) and shutil.which("man"):
                result = subprocess.run(["man", "--warnings", "-l", path], capture_output=True, text=True,
                                        env=dict(os.environ, MANWIDTH="80", LANG="C.UTF-8"))
                if result.returncode != 0 or result.stderr.strip() or "SYNOPSIS" not in result.stdout:
                    failures.append("man %s: %s" % (page, result.stderr.strip() or "no SYNOPSIS"))

        # The installed txtbook is the built one.
        book = corpus_book()
        if book:
            installed = subprocess.run([os.path.join(prefix, "bin/txtbook"), "chapters", book],
                                       capture_output=True, check=True).stdout
            built = subprocess.run([built_txtbook, "chapters", book], capture_output=True, check=True).stdout
            if installed != built or installed.count(b"\n") < 100:
                failures.append("the installed txtbook lists %d chapters, the built one %d"
                                % (installed.count(b"\n"), built.count(b"\n")))

    for f in failures:
        print("FAIL:", f)
    if not failures:
        print("ok: installed layout, desktop-file-validate, appstreamcli --pedantic, man pages, txtbook")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
