#!/usr/bin/env python3
"""README.md and every Markdown file under docs/: each relative link and picture names a file
that exists, and each command shown in a code block names a program that exists (a script of
the tree, a program of the build, or one on the PATH).

Usage: docs_links_test.py SOURCE_DIR BUILD_DIR
"""
import glob
import os
import re
import shlex
import shutil
import sys

# Programs of the build, by the name a command gives them.
BUILT = {"txtreader": "app/txtreader", "txtbook": "tools/txtbook/txtbook"}
INTERPRETERS = {"bash", "sh", "python3"}


def markdown_files(source):
    files = [os.path.join(source, "README.md")]
    files += glob.glob(os.path.join(source, "docs", "**", "*.md"), recursive=True)
    return sorted(files)


def code_blocks(text):
    """The lines of the fenced and the indented code blocks, with the fence's language."""
    blocks, lines, i = [], text.splitlines(), 0
    previous_blank = True
    while i < len(lines):
        line = lines[i]
        if line.startswith("```"):
            language, block = line[3:].strip(), []
            i += 1
            while i < len(lines) and not lines[i].startswith("```"):
                block.append(lines[i])
                i += 1
            blocks.append((language, block))
        elif line.startswith("    ") and previous_blank and line.strip() and not re.match(r"\s*([-*]|\d+\.) ", line):
            block = []
            while i < len(lines) and (lines[i].startswith("    ") or not lines[i].strip()):
                block.append(lines[i][4:])
                i += 1
            blocks.append(("", block))
            previous_blank = True
            continue
        previous_blank = not line.strip()
        i += 1
    return blocks


def check_command(line, source, build):
    """What is wrong with one command line, or None."""
    line = re.sub(r"\s+#.*$", "", line).strip()
    line = line.replace("(cd build && ", "").rstrip(")")
    if not line or re.match(r"^\[.*\]$", line) or re.match(r"^[\w.-]+=", line):
        return None  # a line of a settings file, not a command
    try:
        words = shlex.split(line)
    except ValueError as e:
        return "not a command line (%s); mark a block that is not commands as text" % e
    while words and words[0] in ("sudo",):
        words = words[1:]
    if not words:
        return None
    program = words[0]
    if program in INTERPRETERS:
        script = next((w for w in words[1:] if not w.startswith("-")), None)
        if script and not os.path.isfile(os.path.join(source, script)):
            return "%s: no such script in the tree" % script
    if program.startswith("build/"):
        if not os.path.isfile(os.path.join(build, program[len("build/"):])):
            return "%s: not in the build" % program
        return None
    if "/" in program:
        return None if os.path.isfile(os.path.join(source, program)) else "%s: not in the tree" % program
    if program in BUILT:
        return None if os.path.isfile(os.path.join(build, BUILT[program])) else "%s: not built" % program
    return None if shutil.which(program) else "%s: no such program" % program


def main():
    source, build = sys.argv[1], sys.argv[2]
    failures, links, commands = [], 0, 0
    for path in markdown_files(source):
        name = os.path.relpath(path, source)
        with open(path, encoding="utf-8") as f:
            text = f.read()
        prose = re.sub(r"(?ms)^```.*?^```", "", text)
        for target in re.findall(r"!?\[[^\]]*\]\(([^)\s]+)\)", prose):
            if re.match(r"^[a-z]+:", target) or target.startswith("#"):
                continue
            links += 1
            resolved = os.path.normpath(os.path.join(os.path.dirname(path), target.split("#")[0]))
            if not os.path.exists(resolved):
                failures.append("%s: the link %s names nothing" % (name, target))
        for language, block in code_blocks(text):
            if language in ("ini", "text", "html", "json"):
                continue
            for line in block:
                if line.strip():
                    commands += 1
                    problem = check_command(line, source, build)
                    if problem:
                        failures.append("%s: `%s`: %s" % (name, line.strip(), problem))
    for failure in failures:
        print("FAIL:", failure)
    if failures:
        return 1
    print("ok: %d links and %d commands in %d files" % (links, commands, len(markdown_files(source))))
    return 0


if __name__ == "__main__":
    sys.exit(main())
