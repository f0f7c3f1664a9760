#!/usr/bin/env python3
"""The package test's update server, on 127.0.0.1 only.

    update-server.py <folder> <port file> <log file>

Serves <folder>/feed-<n>.xml as /release/appcast.xml, n being the number in <folder>/feed-now:
the test sets which feed a copy sees before it starts it, however often the copy asks. Serves
<folder>/files/<name> as /files/<name>. Writes the port it
listens on to <port file>, and one line per request to <log file>: "feed <n> <User-Agent>",
"download <name>", then "downloaded <name>" once the file is sent whole.
"""
import http.server
import os
import sys
import threading

folder, port_file, log_file = sys.argv[1:4]
lock = threading.Lock()


def log(line):
    with lock, open(log_file, "a", encoding="utf-8") as out:
        out.write(line + "\n")


class Handler(http.server.BaseHTTPRequestHandler):
    def send_bytes(self, body, content_type):
        self.send_response(200)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        if self.path == "/release/appcast.xml":
            with open(os.path.join(folder, "feed-now"), encoding="utf-8") as now:
                n = int(now.read().strip())
            log(f"feed {n} {self.headers.get('User-Agent', '')}")
            with open(os.path.join(folder, f"feed-{n}.xml"), "rb") as feed:
                self.send_bytes(feed.read(), "application/rss+xml")
            return
        name = self.path[len("/files/"):] if self.path.startswith("/files/") else ""
        path = os.path.join(folder, "files", name)
        if not name or "/" in name or not os.path.isfile(path):
            self.send_error(404)
            return
        log(f"download {name}")
        with open(path, "rb") as f:
            self.send_bytes(f.read(), "application/gzip")
        self.wfile.flush()
        log(f"downloaded {name}")

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
with open(port_file + ".tmp", "w", encoding="utf-8") as out:
    out.write(str(server.server_address[1]))
os.replace(port_file + ".tmp", port_file)
server.serve_forever()
