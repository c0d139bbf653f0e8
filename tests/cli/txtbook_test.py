#!/usr/bin/env python3
"""txtbook against a small GBK book: the list, a chapter, --gbk bytes, and the failures; the
same book in other encodings; info."""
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

    for args in (("chapter", book, "3"), ("chapter", book, "-1")):
        r = run(*args)
        check("outside the list: %s" % (args,), r.returncode == 1 and b"outside" in r.stderr and not r.stdout)
    # A chapter number that is no number is a usage error, not a chapter outside the list.
    for index in ("x", "", "1x", " 1", "+1"):
        r = run("chapter", book, index)
        check("no number: %r" % index, r.returncode == 2 and b"no chapter number" in r.stderr and not r.stdout)
    missing = run("chapters", os.path.join(work, "missing.txt"))
    check("unreadable file", missing.returncode == 1 and b"cannot read" in missing.stderr)
    folder = run("chapters", work)
    check("a folder", folder.returncode == 1 and b"cannot read" in folder.stderr and b"folder" in folder.stderr
          and b"basic_string" not in folder.stderr)
    # find: by characters (a word of the first chapter), with its chapter and percentage.
    found = run("find", book, "乙文")
    lines = found.stdout.decode("utf-8").splitlines()
    check("find exit 0", found.returncode == 0)
    check("find lists the hit", len(lines) == 1 and lines[0].split("\t")[1:] == ["第二章 乙", "乙文"])
    check("find percent", lines[0].split("\t")[0].endswith("%"))
    check("find nothing", run("find", book, "无此字").stdout == b"")
    check("find usage", run("find", book).returncode == 2)
    # find --any-script: a word typed in simplified characters in a traditional (UTF-8) book.
    traditional = os.path.join(work, "繁.txt")
    with open(traditional, "wb") as f:
        f.write("第一章 長髮\n她的頭髮很長，這個軟體很好。\n".encode("utf-8"))
    either = run("find", traditional, "头发", "--any-script")
    check("find --any-script exit 0", either.returncode == 0 and not either.stderr)
    check("find --any-script lists the book's own text",
          [line.split("\t")[2] for line in either.stdout.decode("utf-8").splitlines()] == ["她的頭髮很長，這個軟體很好。"])
    check("find --any-script a Taiwanese word", len(run("find", traditional, "--any-script", "软件").stdout.splitlines()) == 1)
    check("find without --any-script finds the typed form only", run("find", traditional, "头发").stdout == b"")
    check("usage", run("nonsense").returncode == 2)
    check("info of nothing", run("info").returncode == 2)

    # The same book in other encodings: the same list, the same chapter bytes as GBK or GB18030.
    text = open(book, "rb").read().decode("gbk") + "\u9f98\U00020bb7\n"
    gbk_list = run("chapters", book).stdout
    gbk_chapter = run("chapter", book, "1", "--gbk").stdout
    for name, data in (("UTF-8", text.encode("utf-8")),
                       ("UTF-8 with BOM", b"\xef\xbb\xbf" + text.encode("utf-8")),
                       ("UTF-16LE with BOM", b"\xff\xfe" + text.encode("utf-16-le")),
                       ("UTF-16BE with BOM", b"\xfe\xff" + text.encode("utf-16-be")),
                       ("GB18030", text.encode("gb18030"))):
        twin = os.path.join(work, "twin.txt")
        with open(twin, "wb") as f:
            f.write(data)
        info = run("info", twin)
        check("info %s" % name, info.returncode == 0 and info.stdout.decode().splitlines() ==
              ["encoding: " + name, "bytes: %d" % len(data), "chapters: 3"])
        check("list %s" % name, run("chapters", twin).stdout == gbk_list)
        check("chapter --gbk %s" % name, run("chapter", twin, "1", "--gbk").stdout == gbk_chapter)
        last = run("chapter", twin, "2", "--gbk").stdout
        check("GB18030 bytes %s" % name, last.endswith("\u9f98\U00020bb7\r\n".encode("gb18030")))
        check("last chapter %s" % name, run("chapter", twin, "2").stdout.decode("utf-8").endswith("\u9f98\U00020bb7\r\n"))
    info = run("info", book)
    check("info GBK", info.stdout.decode().splitlines()[0] == "encoding: GBK")

    # Bytes that are no character never reach the UTF-8 output raw.
    odd = os.path.join(work, "odd.txt")
    with open(odd, "wb") as f:
        f.write("第".encode("gbk") + b"\xff\x80" + "章 甲\n正文\n".encode("gbk"))
    listing = run("chapters", odd)
    check("no raw 0xFF", listing.returncode == 0 and listing.stdout.decode("utf-8") == "第\ufffd€章 甲\n")

    # --convert: the chapter and the list in the other script, phrase by phrase; characters that
    # are the book's own (private use) stay.
    script_book = os.path.join(work, "繁简.txt")
    with open(script_book, "wb") as f:
        # AA A1: the first character of GBK's user-defined area, U+E000.
        f.write("序\n第一章 头发\n头发干净，乾隆皇后后来用软件。".encode("gbk") + b"\xaa\xa1" + "\n第二章 后来\n完\n".encode("gbk"))
    converted = run("chapter", script_book, "0", "--convert", "s2t")
    check("--convert s2t", converted.returncode == 0 and
          converted.stdout.decode("utf-8") == "序\r\n第一章 頭髮\r\n頭髮乾淨，乾隆皇后後來用軟件。\ue000\r\n")
    twp = run("chapter", script_book, "0", "--convert", "s2twp").stdout.decode("utf-8")
    check("--convert s2twp", "軟體" in twp)
    check("--convert list", run("chapters", script_book, "--convert", "s2hk").stdout.decode("utf-8").splitlines() ==
          ["第一章 頭髮", "第二章 後來"])
    back = run("chapter", script_book, "0", "--convert", "t2s", "--gbk")
    check("--convert t2s --gbk",
          back.stdout == "序\r\n第一章 头发\r\n头发干净，乾隆皇后后来用软件。".encode("gbk") + b"\xaa\xa1\r\n")
    for bad in (("--convert",), ("--convert", "zh"), ("--convert", "none")):
        r = run("chapter", script_book, "0", *bad)
        check("bad --convert %s" % (bad,), r.returncode == 2 and not r.stdout)
    # Chapter rules. Headings alone on their lines, titles with blanks, a table of contents.
    para = "　　他沿着山路走了很久，天色渐渐暗了下来，远处传来几声鸟叫，风吹过树林沙沙作响。\n"
    ruled = os.path.join(work, "rules.txt")
    with open(ruled, "wb") as f:
        f.write(("书名\n第一章 风起 云涌\n第二章 山雨\n\n" + "".join(
            h + "\n" + para * 2 for h in ("第一章 风起 云涌", "第二章 山雨", "◎尾声"))).encode("gbk"))
    default_list = run("chapters", ruled).stdout
    check("--rule 默认 is the default, byte for byte",
          run("chapters", ruled, "--rule", "默认").stdout == default_list and
          run("chapters", ruled, "--rule", "default", "--gbk").stdout == run("chapters", ruled, "--gbk").stdout and
          run("chapter", ruled, "2", "--rule", "默认").stdout == run("chapter", ruled, "2").stdout and
          run("info", ruled, "--rule", "默认").stdout == run("info", ruled).stdout)
    auto = run("chapters", ruled, "--rule", "auto")
    check("--rule auto", auto.returncode == 0 and auto.stdout.decode().splitlines() ==
          ["第一章 风起 云涌", "第二章 山雨", "第一章 风起 云涌", "第二章 山雨"])
    info = run("info", ruled, "--rule", "auto").stdout.decode().splitlines()
    check("info names the rule auto chose", info[-1] == "rule: chapter (第N章)" and info[-2] == "chapters: 4")
    once = run("chapters", ruled, "--rule", "auto", "--dedup").stdout.decode().splitlines()
    check("--dedup", once == ["第一章 风起 云涌", "第二章 山雨"])
    # Cut by places: the heading line starts the chapter; the first one holds the table.
    check("chapter by a rule", run("chapter", ruled, "1", "--rule", "第N章", "--dedup").stdout.decode() ==
          "第二章 山雨\r\n" + para.replace("\n", "\r\n") * 2 + "◎尾声\r\n" + para.replace("\n", "\r\n") * 2)
    # Layouts of downloaded books: 自动 with each chapter once lists exactly their chapters.
    heads = ["第%s章 标题" % n for n in "一二三四五六"]
    layouts = {
        "table of contents": "目录\n" + "".join(h + "\n" for h in heads) + "".join(h + "\n" + para * 2 for h in heads),
        "system panels": "".join(h + "\n" + (para + "1、力量：15\n2、敏捷：12\n3、体质：10\n4、精神：9\n") * 2 for h in heads),
        "scene breaks": "".join(h + "\n" + (para + "◆◆◆\n") * 2 + para for h in heads),
        "（上）": "".join("第%d章（%s）\n" % (n, half) + para * 2 for n in (9, 10) for half in "上下"),
    }
    expected = {"（上）": ["第9章（上）", "第9章（下）", "第10章（上）", "第10章（下）"]}
    for name, text in layouts.items():
        path = os.path.join(work, "layout.txt")
        with open(path, "wb") as f:
            f.write(("书名\n\n" + text).encode("gbk"))
        got = run("chapters", path, "--rule", "auto", "--dedup").stdout.decode().splitlines()
        check("--rule auto: " + name, got == expected.get(name, heads))
    with open(os.path.join(work, "pieces.txt"), "wb") as f:
        f.write(("无题\n" + para * 600).encode("gbk"))
    pieces = run("chapters", os.path.join(work, "pieces.txt"), "--rule", "pieces").stdout.decode().splitlines()
    check("--rule pieces", len(pieces) == 3 and pieces[0] == "第1段 无题" and pieces[1].startswith("第2段 他沿着"))
    own = run("chapters", ruled, "--pattern", "^◎.+")
    check("--pattern", own.returncode == 0 and own.stdout.decode() == "◎尾声\n")
    bad = run("chapters", ruled, "--pattern", "第(")
    check("a pattern that does not compile", bad.returncode == 1 and b"does not compile at character 2" in bad.stderr
          and b"missing closing parenthesis" in bad.stderr and not bad.stdout)
    check("a pattern refused", run("chapters", ruled, "--pattern", ".*").returncode == 1)
    check("an unknown rule", run("chapters", ruled, "--rule", "nonesuch").returncode == 2)
    check("--rule without a name", run("chapters", ruled, "--rule").returncode == 2)
    rules = run("rules")
    names = [line.split("\t")[0] for line in rules.stdout.decode().splitlines()]
    check("rules", rules.returncode == 0 and names[0] == "default" and names[-1] == "auto" and "chapter" in names)

    # sentences: what reading aloud speaks, with its place in the text as the reader shows it
    # (UTF-16 units, a line break one unit): stops with their closing quotes, a line of symbols
    # passed over, a line end ending a sentence, a decimal point that is no stop, a character
    # outside the BMP taking two units, a tab given to the voice as a blank.
    spoken = os.path.join(work, "spoken.txt")
    with open(spoken, "wb") as f:
        f.write(("书名\r\n第一章 开始\r\n　　天亮了。我们出发吧！他说：“好。”\r\n★★★\r\n　　路很远；风很大\r\n"
                 "价格3.14元。\U00020bb7字\tOK\r\n").encode("gb18030"))
    whole = run("sentences", spoken)
    check("sentences exit 0", whole.returncode == 0 and not whole.stderr)
    check("sentences of the book", whole.stdout.decode("utf-8").splitlines() == [
        "0\t2\t书名", "3\t6\t第一章 开始", "12\t4\t天亮了。", "16\t6\t我们出发吧！", "22\t7\t他说：“好。”",
        "36\t4\t路很远；", "40\t3\t风很大", "44\t8\t价格3.14元。", "52\t6\t\U00020bb7字 OK"])
    check("sentences --gbk", run("sentences", spoken, "--gbk").stdout.split(b"\n")[4] ==
          b"22\t7\t" + "他说：“好。”".encode("gbk"))

    # In a chapter: each sentence is the chapter's text at its place, in order, and a run
    # without any place to cut is cut at two hundred units without losing a character.
    chaptered = os.path.join(work, "chaptered.txt")
    with open(chaptered, "wb") as f:
        f.write(("序\r\n第一章 甲\r\n" + "天" * 450 + "\r\n第二章 乙\r\n　　一句，两句。\r\n三句\r\n").encode("gbk"))
    for k in ("0", "1"):
        shown = run("chapter", chaptered, k).stdout.decode("utf-8").replace("\r\n", "\n").encode("utf-16-le")
        lines = run("sentences", chaptered, k).stdout.decode("utf-8").splitlines()
        end = 0
        ok = bool(lines)
        for line in lines:
            start, length, text = line.split("\t")
            start, length = int(start), int(length)
            ok = ok and start >= end and 0 < length <= 200 and \
                shown[2 * start:2 * (start + length)].decode("utf-16-le") == text
            end = start + length
        check("sentences of chapter %s at their places" % k, ok)
    cut = [line.split("\t")[2] for line in run("sentences", chaptered, "0").stdout.decode("utf-8").splitlines()]
    check("a long run cut, nothing lost", "".join(cut[2:]) == "天" * 450 and len(cut) == 5)
    for args, code, message in ((("sentences", chaptered, "2"), 1, b"outside"),
                                (("sentences", chaptered, "x"), 2, b"no chapter number"),
                                (("sentences", chaptered, "0", "--convert", "s2t"), 2, b"usage"),
                                (("sentences", chaptered, "0", "1"), 2, b"usage")):
        r = run(*args)
        check("sentences refused: %s" % (args[2:],), r.returncode == code and message in r.stderr and not r.stdout)

# 净化 and 智能分段: a chapter with the rules of a JSON file (Legado's fields) and joined lines; the
# rules' test with counts and samples; a bad rule named on stderr.
with tempfile.TemporaryDirectory() as work:
    book = os.path.join(work, "广告.txt")
    with open(book, "wb") as f:
        f.write(("第一章 开始\n" + "　　天色渐渐暗了下来，远\n处传来了钟声。他说：“走\n吧。”\n" * 12 +
                 "求月票！求推荐票！\n").encode("gbk"))
    rules = os.path.join(work, "rules.json")
    with open(rules, "w", encoding="utf-8") as f:
        f.write('[{"name":"求票","pattern":"^求月票.*$","isRegex":true},'
                '{"name":"钟","pattern":"钟声","replacement":"鼓声","isRegex":false},'
                '{"name":"坏","pattern":"(","isRegex":true}]')
    shown = run("chapter", book, "0", "--clean", rules, "--join", "--rule", "chapter")
    text = shown.stdout.decode("utf-8")
    check("chapter --clean --join", shown.returncode == 0 and
          text.count("　　天色渐渐暗了下来，远处传来了鼓声。他说：“走吧。”\n") == 12 and "求月票" not in text)
    check("chapter --clean names the bad rule", b"\xe5\x9d\x8f" in shown.stderr)
    joined = run("chapter", book, "0", "--join", "--convert", "s2t", "--rule", "chapter").stdout.decode("utf-8")
    check("chapter --join --convert", "遠處傳來了鐘聲" in joined and "\n處" not in joined)
    tested = run("rules-test", rules, book)
    lines = tested.stdout.decode("utf-8").splitlines()
    check("rules-test counts", tested.returncode == 0 and lines[0] == "求票\t1" and "钟\t12" in lines)
    check("rules-test three samples", sum(1 for l in lines if l.startswith("\t") and "钟声" in l) == 3)
    check("--join only with chapter", run("chapters", book, "--join").returncode == 2)

if failures:
    print("FAILED: " + "; ".join(failures))
    sys.exit(1)
print("ok")
