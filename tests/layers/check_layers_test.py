#!/usr/bin/env python3
"""tools/check_layers.py on small trees: down/ reads downward and passes; up/ has an include
from settings/ up to reader/ and one sideways between the rank-4 folders download/ and places/,
and fails naming exactly those two lines. Then a layers file given with --layers, an include
that climbs out by a relative path, and layers files it must refuse.

Usage: check_layers_test.py CHECK_LAYERS_PY
"""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
failures = []


def check(script, *args):
    out = subprocess.run([sys.executable, script, *args], capture_output=True, text=True)
    return out.returncode, out.stdout.splitlines(), out.stderr


def expect(what, condition, detail=""):
    if not condition:
        failures.append("%s %s" % (what, detail))


def write(root, path, text):
    path = os.path.join(root, path)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main():
    script = sys.argv[1]

    code, lines, err = check(script, os.path.join(HERE, "down"))
    expect("down/: a tree that reads downward", code == 0 and lines == [], "exit %d, %r %s" % (code, lines, err))

    up = os.path.join(HERE, "up")
    code, lines, err = check(script, up)
    expected = ["download/site.cpp:3: download (rank 4) includes places/bookmarks.h (rank 4)",
                "settings/options.cpp:4: settings (rank 2) includes reader/book.h (rank 3)"]
    expect("up/: one include up and one sideways", code == 1 and lines == expected, "exit %d, %r" % (code, lines))

    with tempfile.TemporaryDirectory() as work:
        # --layers in place of ROOT/tools/layers.txt: with reader below settings and places below
        # download, the two lines above read downward, and reader/'s include of settings/ is the
        # one that climbs.
        layers = os.path.join(work, "layers.txt")
        write(work, "layers.txt", "0 base\n1 reader\n2 settings # now above reader\n3 places\n4 download\n")
        code, lines, err = check(script, "--layers", layers, up)
        expect("--layers: another order", code == 1 and lines == [
            "reader/book.h:2: reader (rank 1) includes settings/options.h (rank 2)"], "exit %d, %r" % (code, lines))

        # A path relative to the including file is followed to the folder it lands in.
        tree = os.path.join(work, "relative")
        write(tree, "tools/layers.txt", "0 base\n1 reader\n")
        write(tree, "reader/book.h", "#pragma once\n")
        write(tree, "base/deep/text.cpp", '#include "text.h"\n#include "../../reader/book.h"\n')
        write(tree, "base/deep/text.h", "#pragma once\n")
        code, lines, err = check(script, tree)
        expect("a relative include upward", code == 1 and lines == [
            "base/deep/text.cpp:2: base (rank 0) includes reader/book.h (rank 1)"], "exit %d, %r" % (code, lines))

        # Layers files it refuses (exit 2, the line named) rather than check against half a table.
        for text, said in [("0 base\nx reader\n", ":2:"),
                           ("0 base\n1 reader extra\n", ":2:"),
                           ("0 base\n1 base\n", "named twice"),
                           ("0 app/desktop\n", ":1:"),
                           ("# nothing but a comment\n", "names no folder")]:
            write(work, "bad.txt", text)
            code, lines, err = check(script, "--layers", os.path.join(work, "bad.txt"), up)
            expect("layers file %r" % text, code == 2 and said in err, "exit %d, %r" % (code, err))
        code, lines, err = check(script, "--layers", os.path.join(work, "missing.txt"), up)
        expect("a missing layers file", code == 2 and "cannot read" in err, "exit %d, %r" % (code, err))

    for failure in failures:
        print("FAIL:", failure)
    if failures:
        return 1
    print("ok: down/ passes, up/ names its two lines, --layers, relative includes, bad layers files refused")
    return 0


if __name__ == "__main__":
    sys.exit(main())
