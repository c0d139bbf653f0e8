#!/usr/bin/env python3
"""Turns the user guide's Markdown into one HTML page (UTF-8, Chinese fonts first), with a table
of contents of its sections. It knows the Markdown the guide uses: headings, paragraphs, lists,
tables, code blocks (fenced and indented), quotes, emphasis, code, links and pictures.

Usage: md2html.py GUIDE.md OUT.html
"""
import html
import re
import sys

STYLE = """
body { font-family: "Noto Sans CJK SC", "Noto Sans SC", "WenQuanYi Micro Hei", "Microsoft YaHei",
       "PingFang SC", sans-serif; max-width: 46em; margin: 2em auto; padding: 0 1em;
       line-height: 1.7; color: #222; background: #fdfdfb; }
h1 { font-size: 1.8em; border-bottom: 2px solid #ccc; padding-bottom: .2em; }
h2 { font-size: 1.35em; margin-top: 2em; border-bottom: 1px solid #ddd; }
h3 { font-size: 1.1em; margin-top: 1.5em; }
code, kbd { font-family: "Noto Sans Mono CJK SC", monospace; background: #f0f0ea; padding: 0 .25em; }
pre { background: #f0f0ea; padding: .6em 1em; overflow-x: auto; }
pre code { padding: 0; }
table { border-collapse: collapse; margin: 1em 0; }
th, td { border: 1px solid #ccc; padding: .3em .7em; text-align: left; vertical-align: top; }
th { background: #f0f0ea; }
img { max-width: 100%; border: 1px solid #ccc; }
blockquote { border-left: 4px solid #ccc; margin-left: 0; padding-left: 1em; color: #555; }
nav { background: #f6f6f1; padding: .5em 1.5em; border: 1px solid #e2e2da; }
"""


def inline(text):
    """Inline Markdown of one block's text, escaped."""
    parts = re.split(r"(`[^`]+`)", text)
    out = []
    for part in parts:
        if part.startswith("`") and part.endswith("`") and len(part) > 1:
            out.append("<code>%s</code>" % html.escape(part[1:-1]))
            continue
        s = html.escape(part, quote=False)
        s = re.sub(r"!\[([^\]]*)\]\(([^)\s]+)\)", lambda m: '<img src="%s" alt="%s">' % (m.group(2), m.group(1)), s)
        s = re.sub(r"\[([^\]]+)\]\(([^)\s]+)\)", lambda m: '<a href="%s">%s</a>' % (m.group(2), m.group(1)), s)
        s = re.sub(r"\*\*(.+?)\*\*", r"<strong>\1</strong>", s)
        out.append(s)
    return "".join(out)


def anchor(title, used):
    base = re.sub(r"[^\w\u4e00-\u9fff-]+", "-", title).strip("-").lower() or "section"
    name, n = base, 1
    while name in used:
        n += 1
        name = "%s-%d" % (base, n)
    used.add(name)
    return name


def convert(markdown):
    lines = markdown.splitlines()
    body, toc, used = [], [], set()
    title = "用户手册"
    i = 0
    paragraph = []

    def flush():
        if paragraph:
            body.append("<p>%s</p>" % inline(" ".join(paragraph)).replace("  ", " "))
            paragraph.clear()

    while i < len(lines):
        line = lines[i]
        if line.startswith("```"):
            flush()
            i += 1
            code = []
            while i < len(lines) and not lines[i].startswith("```"):
                code.append(lines[i])
                i += 1
            body.append("<pre><code>%s</code></pre>" % html.escape("\n".join(code)))
            i += 1
            continue
        if line.startswith("    ") and not paragraph and line.strip():
            # An indented code block (a blank line before it).
            code = []
            while i < len(lines) and (lines[i].startswith("    ") or not lines[i].strip()):
                code.append(lines[i][4:])
                i += 1
            while code and not code[-1].strip():
                code.pop()
            body.append("<pre><code>%s</code></pre>" % html.escape("\n".join(code)))
            continue
        heading = re.match(r"(#{1,4}) (.+)", line)
        if heading:
            flush()
            level, text = len(heading.group(1)), heading.group(2).strip()
            if level == 1:
                title = text
                body.append("<h1>%s</h1>" % inline(text))
            else:
                name = anchor(text, used)
                body.append('<h%d id="%s">%s</h%d>' % (level, name, inline(text), level))
                if level == 2:
                    toc.append((name, text))
            i += 1
            continue
        if re.match(r"\s*([-*]|\d+\.) ", line):
            flush()
            ordered = bool(re.match(r"\s*\d+\. ", line))
            items = []
            while i < len(lines) and lines[i].strip():
                item = re.match(r"\s*(?:[-*]|\d+\.) (.*)", lines[i])
                if item:
                    items.append(item.group(1))
                else:
                    items[-1] += " " + lines[i].strip()
                i += 1
            tag = "ol" if ordered else "ul"
            body.append("<%s>%s</%s>" % (tag, "".join("<li>%s</li>" % inline(t) for t in items), tag))
            continue
        if line.startswith("|"):
            flush()
            rows = []
            while i < len(lines) and lines[i].startswith("|"):
                cells = [c.strip() for c in lines[i].strip().strip("|").split("|")]
                if not all(re.fullmatch(r":?-+:?", c) for c in cells):
                    rows.append(cells)
                i += 1
            head = "".join("<th>%s</th>" % inline(c) for c in rows[0])
            rest = "".join("<tr>%s</tr>" % "".join("<td>%s</td>" % inline(c) for c in r) for r in rows[1:])
            body.append("<table><thead><tr>%s</tr></thead><tbody>%s</tbody></table>" % (head, rest))
            continue
        if line.startswith(">"):
            flush()
            quote = []
            while i < len(lines) and lines[i].startswith(">"):
                quote.append(lines[i][1:].strip())
                i += 1
            body.append("<blockquote><p>%s</p></blockquote>" % inline(" ".join(quote)))
            continue
        if not line.strip():
            flush()
        else:
            paragraph.append(line.strip())
        i += 1
    flush()

    nav = ""
    if toc:
        nav = "<nav><p><strong>目录</strong></p><ul>%s</ul></nav>" % "".join(
            '<li><a href="#%s">%s</a></li>' % (name, inline(text)) for name, text in toc)
    # The table of contents after the title and its first paragraph.
    if body and body[0].startswith("<h1>"):
        split = 2 if len(body) > 1 and body[1].startswith("<p>") else 1
        body = body[:split] + [nav] + body[split:]
    return ('<!DOCTYPE html>\n<html lang="zh-CN">\n<head>\n<meta charset="utf-8">\n'
            '<meta name="viewport" content="width=device-width, initial-scale=1">\n'
            "<title>%s</title>\n<style>%s</style>\n</head>\n<body>\n%s\n</body>\n</html>\n"
            % (html.escape(title), STYLE, "\n".join(body)))


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    with open(sys.argv[1], encoding="utf-8") as f:
        page = convert(f.read())
    with open(sys.argv[2], "w", encoding="utf-8") as f:
        f.write(page)
    return 0


if __name__ == "__main__":
    sys.exit(main())
