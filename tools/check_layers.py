#!/usr/bin/env python3
"""Checks that the code's folders read downward: a file may include the headers of its own
folder and of folders of a lower rank only, never of a higher rank nor of another folder of its
own rank. The ranks are in tools/layers.txt, one folder a line:

    RANK FOLDER  # what it holds

    python3 tools/check_layers.py [--layers FILE] ROOT

Scans ROOT/FOLDER/**/*.{h,cpp,inc} of every folder named there for `#include "X/..."` (or a
path relative to the including file that lands in X/) where X is a folder named there, and
prints each include that runs up or sideways as

    FILE:LINE: FOLDER (rank R) includes X/... (rank S)

FILE relative to ROOT. Exits 1 when there is any, 0 when there is none, 2 when the layers file
cannot be read or is malformed. Folders not named in the layers file are not checked.
"""
import argparse
import os
import re
import sys

SUFFIXES = (".h", ".cpp", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


class LayersError(Exception):
    pass


def read_layers(path):
    """{folder: rank} from a layers file; raises LayersError on a malformed line."""
    try:
        with open(path, encoding="utf-8") as f:
            lines = f.read().splitlines()
    except OSError as e:
        raise LayersError("%s: cannot read: %s" % (path, e.strerror))
    ranks = {}
    for number, line in enumerate(lines, 1):
        fields = line.split("#", 1)[0].split()
        if not fields:
            continue
        if len(fields) != 2 or not re.fullmatch(r"\d+", fields[0]) or "/" in fields[1]:
            raise LayersError("%s:%d: expected \"RANK FOLDER  # comment\", found %r" % (path, number, line.strip()))
        rank, folder = int(fields[0]), fields[1]
        if folder in ranks:
            raise LayersError("%s:%d: %s is named twice" % (path, number, folder))
        ranks[folder] = rank
    if not ranks:
        raise LayersError("%s: names no folder" % path)
    return ranks


def include_lines(path):
    """(line number, included path) of each line of a file that is an #include "..."."""
    with open(path, encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            match = INCLUDE.match(line)
            if match:
                yield number, match.group(1)


def included_file(root, including, name):
    """The included file as a path relative to ROOT, as the compiler finds it: next to the
    including file first, then from ROOT (the project's include folder). None when it lies
    outside ROOT."""
    beside = os.path.normpath(os.path.join(os.path.dirname(including), name))
    if os.path.isfile(beside):
        target = os.path.relpath(beside, root)
    else:
        target = os.path.normpath(name)
    if os.path.isabs(target) or target.split(os.sep)[0] == os.pardir:
        return None
    return target.replace(os.sep, "/")


def violations(root, ranks):
    """(file, line, folder, rank, included, its rank) of each include that runs up or sideways."""
    found = []
    for folder in sorted(ranks):
        top = os.path.join(root, folder)
        for current, dirs, files in os.walk(top):
            dirs.sort()
            for name in sorted(files):
                if not name.endswith(SUFFIXES):
                    continue
                path = os.path.join(current, name)
                for number, included in include_lines(path):
                    target = included_file(root, path, included)
                    if target is None or "/" not in target:
                        continue
                    other = target.split("/", 1)[0]
                    if other == folder or other not in ranks:
                        continue
                    if ranks[other] >= ranks[folder]:
                        found.append((os.path.relpath(path, root).replace(os.sep, "/"), number, folder,
                                      ranks[folder], target, ranks[other]))
    return found


def main(argv):
    parser = argparse.ArgumentParser(description="Checks that includes run down the layers of tools/layers.txt.")
    parser.add_argument("root", metavar="ROOT", help="the project's top folder")
    parser.add_argument("--layers", metavar="FILE", help="the layers file (default: ROOT/tools/layers.txt)")
    args = parser.parse_args(argv)
    if not os.path.isdir(args.root):
        print("%s: no such folder" % args.root, file=sys.stderr)
        return 2
    try:
        ranks = read_layers(args.layers or os.path.join(args.root, "tools", "layers.txt"))
    except LayersError as e:
        print(e, file=sys.stderr)
        return 2
    found = violations(args.root, ranks)
    for path, number, folder, rank, target, other_rank in found:
        print("%s:%d: %s (rank %d) includes %s (rank %d)" % (path, number, folder, rank, target, other_rank))
    if found:
        print("%d include(s) run up or sideways across the layers" % len(found), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
