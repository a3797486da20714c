#!/usr/bin/env python3
"""A small HTTP server for the tests, on 127.0.0.1 only, serving the files of DIR.

For a file NAME the test can leave beside it:
  NAME.status  the status to answer with (e.g. 404, 500) and an error page as the body
  NAME.cut     the body is cut off: the announced length is larger than what is sent
  NAME.slow    nothing is sent for 5 seconds (a stalled server)
It prints the port it listens on, then serves until it is killed (or 120 s pass).
"""
import http.server
import os
import sys
import threading
import time

ROOT = sys.argv[1]


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        name = os.path.basename(self.path)
        path = os.path.join(ROOT, name)
        if os.path.exists(path + ".slow"):
            time.sleep(5)
        if os.path.exists(path + ".status"):
            with open(path + ".status") as status:
                code = int(status.read().strip())
            page = b"<html><body>Chyba serveru</body></html>"
            self.send_response(code)
            self.send_header("Content-Length", str(len(page)))
            self.end_headers()
            self.wfile.write(page)
            return
        if not os.path.isfile(path):
            self.send_error(404)
            return
        with open(path, "rb") as body_file:
            body = body_file.read()
        self.send_response(200)
        cut = os.path.exists(path + ".cut")
        self.send_header("Content-Length", str(len(body) + (1000 if cut else 0)))
        self.end_headers()
        self.wfile.write(body)
        if cut:
            self.wfile.flush()
            self.close_connection = True


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
threading.Timer(120, server.shutdown).start()
server.serve_forever()
