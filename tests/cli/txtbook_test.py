#!/usr/bin/env python3
"""txtbook against a small GBK book: the list, a chapter, --gbk bytes, and the failures."""
import os
import subprocess
import sys
import tempfile

txtbook = sys.argv[1]
failures = []


def check(name, condition):
    if not condition:
        failures.append(name)


def run(*args):
    return subprocess.run([txtbook, *args], capture_output=True)


with tempfile.TemporaryDirectory() as work:
    book = os.path.join(work, "书.txt")
    with open(book, "wb") as f:
        f.write("前言\n第一章\n风起 云涌\n甲\n第二章 乙\n乙文\n第三章 丙\n丙文，写到最后一行，超过三十个字的结尾部分。\n".encode("gbk"))

    listing = run("chapters", book)
    check("chapters exit 0", listing.returncode == 0)
    # A heading alone on its line takes in the next line: shown as one line, blanks at its end gone.
    check("chapters utf-8", listing.stdout.decode("utf-8").splitlines() == ["第一章  风起", "第二章 乙", "第三章 丙"])

    raw = run("chapters", book, "--gbk")
    entries = raw.stdout.split(b"\0")
    check("chapters --gbk ends each entry with NUL", raw.stdout.endswith(b"\0") and len(entries) == 4)
    check("chapters --gbk exact bytes", entries[0] == "第一章\r\n风起 ".encode("gbk") and entries[1] == "第二章 乙\r".encode("gbk"))

    middle = run("chapter", book, "1", "--gbk")
    check("chapter 1 --gbk", middle.returncode == 0 and middle.stdout == "\n乙文\r\n".encode("gbk"))
    first = run("chapter", book, "0")
    check("chapter 0 utf-8", first.stdout.decode("utf-8") == "前言\r\n第一章\r\n风起 云涌\r\n甲\r\n")

    for args in (("chapter", book, "3"), ("chapter", book, "-1"), ("chapter", book, "x")):
        r = run(*args)
        check("outside the list: %s" % (args,), r.returncode == 1 and b"outside" in r.stderr and not r.stdout)
    missing = run("chapters", os.path.join(work, "missing.txt"))
    check("unreadable file", missing.returncode == 1 and b"cannot read" in missing.stderr)
    check("usage", run("nonsense").returncode == 2)

if failures:
    print("FAILED: " + "; ".join(failures))
    sys.exit(1)
print("ok")
