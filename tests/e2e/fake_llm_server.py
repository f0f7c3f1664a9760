#!/usr/bin/python3
"""A loopback language-model server for the end-to-end road, run as its own process.

Speaks the part of the OpenAI-compatible API the app uses: GET <base>/models lists one model,
POST <base>/chat/completions answers every request with the same enhanced note.
Prints "port <n>" on its first line once it listens on 127.0.0.1.
  fake_llm_server.py <model> <answer json file> [request log file]
"""
import http.server
import json
import sys


def main():
    model, answer_path = sys.argv[1], sys.argv[2]
    log_path = sys.argv[3] if len(sys.argv) > 3 else None
    with open(answer_path, encoding="utf-8") as f:
        answer = f.read()

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def _send(self, status, body):
            data = json.dumps(body).encode("utf-8")
            self.send_response(status)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(data)))
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(data)
            self.close_connection = True

        def _log(self, line):
            if log_path:
                with open(log_path, "a", encoding="utf-8") as f:
                    f.write(line + "\n")

        def do_GET(self):
            self._log("GET " + self.path)
            if self.path.rstrip("/").endswith("/models"):
                self._send(200, {"object": "list", "data": [{"id": model, "object": "model"}]})
            else:
                self._send(404, {"error": "not found"})

        def do_POST(self):
            length = int(self.headers.get("Content-Length", "0"))
            self.rfile.read(length)
            self._log("POST " + self.path)
            if self.path.rstrip("/").endswith("/chat/completions"):
                message = {"role": "assistant", "content": answer}
                choice = {"index": 0, "message": message, "finish_reason": "stop"}
                self._send(200, {"object": "chat.completion", "choices": [choice]})
            else:
                self._send(404, {"error": "not found"})

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    print("port %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
