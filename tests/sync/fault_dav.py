#!/usr/bin/env python3
"""A small WebDAV server on 127.0.0.1 that misbehaves on purpose, for the sync's tests.

The first segment of the path chooses the behaviour, the rest is the path below it:
  /ok/...         a working in-memory WebDAV folder (PROPFIND, GET, PUT, MOVE, MKCOL, DELETE)
  /skew/...       the same, its Date header three hours ahead
  /sNNN/...       every request answered with status NNN
  /slow/...       no answer for 30 seconds
  /drop/...       the head promises a body, half of it comes, the connection ends
  /notdav/...     PROPFIND answered 207 with XML that is no WebDAV multistatus
  /html/...       PROPFIND answered 200 with a web page
  /huge/...       PROPFIND answered with an endless XML document (a gigabyte, in pieces)
  /movefail/...   like /ok/ but MOVE answers 412 (the index changed meanwhile)
Files for a test are put with PUT under /ok/ or /skew/ (they share one store per prefix).
Prints the port on the first line of its output.
"""
import email.utils
import http.server
import socketserver
import sys
import threading
import time
import urllib.parse

stores = {}
lock = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def split(self):
        path = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path)
        parts = path.split("/", 2)
        mode = parts[1] if len(parts) > 1 else ""
        rest = "/" + (parts[2] if len(parts) > 2 else "")
        return mode, rest

    def send(self, status, body=b"", headers=None, mode=""):
        self.send_response(status)
        if mode == "skew":
            self.send_header("Date", email.utils.formatdate(time.time() + 3 * 3600, usegmt=True))
        for key, value in (headers or {}).items():
            self.send_header(key, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length else b""

    def handle_any(self):
        mode, rest = self.split()
        data = self.body()
        if mode.startswith("s") and mode[1:].isdigit():
            return self.send(int(mode[1:]), b"no")
        if mode == "slow":
            time.sleep(30)
            return self.send(500)
        if mode == "drop":
            self.send_response(200)
            self.send_header("Content-Length", "100000")
            self.end_headers()
            self.wfile.write(b"x" * 1000)
            self.wfile.flush()
            self.close_connection = True
            return
        if mode == "html" and self.command == "PROPFIND":
            return self.send(200, b"<html><body>hello</body></html>", {"Content-Type": "text/html"})
        if mode == "notdav" and self.command == "PROPFIND":
            return self.send(207, b"<?xml version='1.0'?><feed><entry>x</entry></feed>", {"Content-Type": "application/xml"})
        if mode == "huge" and self.command == "PROPFIND":
            self.send_response(207)
            self.send_header("Content-Type", "application/xml")
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            head = b'<?xml version="1.0"?><D:multistatus xmlns:D="DAV:">'
            piece = b"<D:response><D:href>/x/</D:href></D:response>" * 2000
            try:
                self.wfile.write(b"%x\r\n%s\r\n" % (len(head), head))
                for _ in range(12000):  # about a gigabyte
                    self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
            except (BrokenPipeError, ConnectionResetError):
                pass
            self.close_connection = True
            return
        return self.dav(mode, rest, data)

    def dav(self, mode, rest, data):
        key = "ok" if mode in ("ok", "movefail", "notdav", "html", "huge") else mode
        with lock:
            store = stores.setdefault(key, {"/": None})
            command = self.command
            if command == "PROPFIND":
                folder = rest if rest.endswith("/") else rest + "/"
                if folder not in store and rest not in store:
                    return self.send(404, mode=mode)
                members = [folder] + [p for p in store if p != folder and p.startswith(folder)
                                      and "/" not in p[len(folder):].rstrip("/")]
                xml = ['<?xml version="1.0" encoding="utf-8"?><D:multistatus xmlns:D="DAV:">']
                for member in members:
                    href = urllib.parse.quote("/" + mode + member)
                    xml.append("<D:response><D:href>%s</D:href><D:propstat><D:prop><D:resourcetype>%s"
                               "</D:resourcetype></D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat>"
                               "</D:response>" % (href, "<D:collection/>" if member.endswith("/") else ""))
                xml.append("</D:multistatus>")
                return self.send(207, "".join(xml).encode(), {"Content-Type": "application/xml"}, mode)
            if command == "MKCOL":
                folder = rest if rest.endswith("/") else rest + "/"
                if folder in store:
                    return self.send(405, mode=mode)
                parent = folder[: folder.rstrip("/").rfind("/") + 1]
                if parent not in store:
                    return self.send(409, mode=mode)
                store[folder] = None
                return self.send(201, mode=mode)
            if command == "GET":
                if rest not in store or store[rest] is None:
                    return self.send(404, mode=mode)
                content = store[rest]
                return self.send(200, content, {"ETag": '"%x"' % (hash(content) & 0xFFFFFFFF)}, mode)
            if command == "PUT":
                parent = rest[: rest.rfind("/") + 1]
                if parent not in store:
                    return self.send(409, mode=mode)
                store[rest] = data
                return self.send(201, mode=mode)
            if command == "MOVE":
                if mode == "movefail":
                    return self.send(412, mode=mode)
                target = urllib.parse.unquote(urllib.parse.urlsplit(self.headers.get("Destination", "")).path)
                target = "/" + target.split("/", 2)[2]
                if rest not in store:
                    return self.send(404, mode=mode)
                if self.headers.get("Overwrite") == "F" and target in store:
                    return self.send(412, mode=mode)
                store[target] = store.pop(rest)
                return self.send(201, mode=mode)
            if command == "DELETE":
                store.pop(rest, None)
                return self.send(204, mode=mode)
        return self.send(405, mode=mode)

    do_GET = do_PUT = do_MOVE = do_MKCOL = do_DELETE = do_PROPFIND = handle_any


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def main():
    server = Server(("127.0.0.1", 0), Handler)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
