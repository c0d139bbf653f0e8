#!/usr/bin/env python3
"""A stand-in novel site: serves a folder of GBK .txt novels as the pages the reader's
download window reads (top.aspx, the eleven category pages, search.aspx, detail pages and
the files themselves), all in GBK, on this machine.

    python3 tools/novelsite/novelsite.py [--host 127.0.0.1] [--port 8090] FOLDER

The first line on standard output names the address it serves ("... at http://HOST:PORT/");
--port 0 takes a free port. Book n (1-based, in the order of the sorted file names) is in
category (n - 1) mod 11.
"""

import argparse
import html
import http.server
import os
import sys
import urllib.parse

CATEGORY_PATHS = ["yanqing", "wuxia", "kehuan", "kongbu", "tuili", "dushi",
                  "lishi", "wangyou", "lizhi", "wenxue", "gudian"]
CATEGORY_NAMES = ["都市、言情", "武侠、玄幻", "科幻、穿越", "恐怖、灵异", "推理、侦探", "现代、官场",
                  "历史、军事", "影视、游戏", "管理、励志", "文学", "古典"]
TOP_HEADINGS = ["最新TOP60", "今日TOP60", "本周TOP60", "总榜TOP60"]
TOP_SIZE = 60


def gbk(text):
    return text.encode("gbk", errors="replace")


def is_lead(b):
    return 0x81 <= b <= 0xFE


def gbk_find(data, needle, start=0):
    """The first occurrence of needle in data that begins on a character, or -1."""
    if not needle:
        return -1
    boundary = 0
    pos = data.find(needle, start)
    while pos != -1:
        while boundary < pos:
            boundary += 2 if is_lead(data[boundary]) else 1
        if boundary == pos:
            return pos
        pos = data.find(needle, pos + 1)
    return -1


def highlight(title, keyword):
    """The title with every occurrence of the keyword in red, as the site marks hits."""
    if not keyword:
        return title
    out = b""
    rest = title
    while True:
        pos = gbk_find(rest, keyword)
        if pos == -1:
            return out + rest
        out += rest[:pos] + b'<font color="red">' + keyword + b"</font>"
        rest = rest[pos + len(keyword):]


class Book:
    def __init__(self, number, path):
        self.number = number
        self.path = path
        name = os.path.splitext(os.path.basename(path))[0]
        # The title in HTML, GBK: the file's name without its extension.
        self.title = gbk(html.escape(name, quote=True))
        self.raw_title = gbk(name)
        stat = os.stat(path)
        self.size = stat.st_size
        self.mtime = stat.st_mtime
        self.category = (number - 1) % len(CATEGORY_PATHS)

    def read(self):
        with open(self.path, "rb") as f:
            return f.read()


class Site:
    def __init__(self, folder, page_size):
        names = sorted(n for n in os.listdir(folder)
                       if n.lower().endswith(".txt") and os.path.isfile(os.path.join(folder, n)))
        self.books = [Book(i + 1, os.path.join(folder, n)) for i, n in enumerate(names)]
        self.page_size = page_size

    def book(self, number):
        if 1 <= number <= len(self.books):
            return self.books[number - 1]
        return None

    # --- pages ---

    def head(self, title):
        return (b'<html><head><meta http-equiv="Content-Type" content="text/html; charset=gb2312">'
                b"<title>" + gbk(title) + b"</title></head><body>\n")

    def top_page(self):
        orders = [
            sorted(self.books, key=lambda b: (-b.mtime, b.number)),
            sorted(self.books, key=lambda b: (b.raw_title, b.number)),
            sorted(self.books, key=lambda b: (-b.size, b.number)),
            list(self.books),
        ]
        out = self.head("小说排行榜") + b"<table>\n"
        for heading, books in zip(TOP_HEADINGS, orders):
            out += b"<tr><td><b>" + gbk(heading) + b"</b></td></tr>\n<tr><td><ul>\n"
            for b in books[:TOP_SIZE]:
                out += b'<li><a href="book/%d.html">' % b.number + b.title + b"</a></li>\n"
            out += b"</ul></td></tr>\n"
        return out + b"</table>\n</body></html>\n"

    def category_page(self, index):
        out = self.head(CATEGORY_NAMES[index])
        out += b"<h2>" + gbk(CATEGORY_NAMES[index]) + b"</h2>\n<div><h3>" + gbk("本类本周排行榜") + b"</h3><ul>\n"
        for b in self.books:
            if b.category == index:
                out += b'<li><a href="../book/%d.html">' % b.number + b.title + b"</a></li>\n"
        out += b"</ul></div>\n<div><h3>" + gbk("分类文章列表") + b"</h3></div>\n</body></html>\n"
        return out

    def search_page(self, keyword, where, page):
        hits = []
        if keyword:
            for b in self.books:
                if gbk_find(b.raw_title, keyword) != -1:
                    hits.append(b)
                elif where == "content" and gbk_find(b.read(), keyword) != -1:
                    hits.append(b)
        out = self.head("搜索结果")
        if not hits:
            return out + b"<p>" + gbk("没有找到相关的小说") + b"</p>\n</body></html>\n"
        pages = (len(hits) + self.page_size - 1) // self.page_size
        out += b'<ul><li class="p_total">%d/%d</li>' % (page, pages)
        out += b"<li>" + gbk("共%d本" % len(hits)) + b"</li></ul>\n"
        for b in hits[(page - 1) * self.page_size: page * self.page_size]:
            title = highlight(b.title, gbk(html.escape(keyword.decode("gbk", errors="replace"))))
            out += (b'<div class="title"><a href="book/%d.html" target="_blank">' % b.number + title
                    + b"</a></div>\n")
        return out + b"</body></html>\n"

    def detail_page(self, b, host):
        link = b"http://" + host + b"/down/%d.txt" % b.number
        return (self.head("小说下载") + b"<h1>" + b.title + b"</h1>\n"
                b"<ul><li>" + gbk("大小：%d KB" % ((b.size + 1023) // 1024)) + b"</li>"
                b'<li><script type="text/javascript">var id=%d;</script></li>' % b.number
                + b'<li><a href="' + link + b'">' + gbk("下载TXT电子书") + b"</a></li></ul>\n</body></html>\n")

    def home_page(self):
        out = self.head("小说站") + b'<p><a href="top.aspx">TOP60</a></p>\n<ul>\n'
        for i, path in enumerate(CATEGORY_PATHS):
            out += b'<li><a href="' + path.encode() + b'/">' + gbk(CATEGORY_NAMES[i]) + b"</a></li>\n"
        return out + b"</ul>\n</body></html>\n"


def parse_query(query):
    """The query's keys and values as GBK bytes; a %XX is one byte and a + a blank."""
    values = {}
    for part in query.split(b"&"):
        key, _, value = part.partition(b"=")
        values[key.decode("latin-1")] = urllib.parse.unquote_to_bytes(value.replace(b"+", b" "))
    return values


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # Headers and body go out in separate writes: without this, each answer waits for the
    # client's delayed acknowledgement.
    disable_nagle_algorithm = True
    server_version = "NovelSite/1.0"
    site = None
    verbose = False

    def log_message(self, format, *args):
        if self.verbose:
            super().log_message(format, *args)

    def reply(self, status, body, content_type="text/html; charset=gb2312"):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        # The request line came as ISO-8859-1 text: back to its bytes, GBK keywords included.
        target = self.path.encode("latin-1")
        path, _, query = target.partition(b"?")
        path = path.split(b"#")[0].lstrip(b"/")
        site = self.site
        host = self.headers.get("Host") or "%s:%d" % self.server.server_address[:2]
        try:
            if path in (b"", b"index.html"):
                return self.reply(200, site.home_page())
            if path == b"top.aspx":
                return self.reply(200, site.top_page())
            if path == b"search.aspx":
                q = parse_query(query)
                where = q.get("where", b"title").decode("latin-1")
                page = int(q.get("page", b"1") or b"1")
                return self.reply(200, site.search_page(q.get("keyword", b"").strip(), where, max(page, 1)))
            parts = path.decode("latin-1").split("/")
            if parts[0] in CATEGORY_PATHS and (len(parts) == 1 or parts[1:] in ([""], ["index.html"])):
                return self.reply(200, site.category_page(CATEGORY_PATHS.index(parts[0])))
            if len(parts) == 2 and parts[0] == "book" and parts[1].endswith(".html"):
                b = site.book(int(parts[1][:-5]))
                if b:
                    return self.reply(200, site.detail_page(b, host.encode("latin-1")))
            if len(parts) == 2 and parts[0] == "down" and parts[1].endswith(".txt"):
                b = site.book(int(parts[1][:-4]))
                if b:
                    return self.reply(200, b.read(), "text/plain; charset=gbk")
        except ValueError:
            pass
        self.reply(404, self_not_found())


def self_not_found():
    return b"<html><body>404 Not Found</body></html>\n"


def main():
    parser = argparse.ArgumentParser(description="A stand-in novel site serving a folder of GBK .txt novels.")
    parser.add_argument("folder", help="folder of .txt novels in GBK")
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=8090, help="0 takes a free port")
    parser.add_argument("--page-size", type=int, default=10, help="search results per page")
    parser.add_argument("--verbose", action="store_true", help="log every request on standard error")
    args = parser.parse_args()

    Handler.site = Site(args.folder, max(args.page_size, 1))
    Handler.verbose = args.verbose
    server = http.server.ThreadingHTTPServer((args.host, args.port), Handler)
    server.daemon_threads = True
    host, port = server.server_address[:2]
    print("novelsite: serving %d books from %s at http://%s:%d/" % (len(Handler.site.books), args.folder, host, port),
          flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
