#!/usr/bin/env python3
"""A small HTTP server for the tests, on 127.0.0.1 only, serving the files of DIR;
with CERT and KEY (PEM files) it speaks https.

  httpserver.py DIR [CERT KEY]

For a file NAME the test can leave beside it:
  NAME.status   the status to answer with (e.g. 404, 500) and an error page as the body
  NAME.cut      the body is cut off: the announced length is larger than what is sent
  NAME.slow     nothing is sent for 5 seconds (a stalled server)
  NAME.trickle  the body comes a byte every 0.2 seconds (a server that never stalls long
                enough to be dropped, and never ends)
  NAME.redirect a redirect (302) to the address the file holds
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
        if os.path.exists(path + ".redirect"):
            with open(path + ".redirect") as target:
                self.send_response(302)
                self.send_header("Location", target.read().strip())
                self.send_header("Content-Length", "0")
                self.end_headers()
            return
        if os.path.exists(path + ".trickle"):
            self.send_response(200)
            self.send_header("Content-Length", "1000")
            self.end_headers()
            try:
                for _ in range(500):
                    self.wfile.write(b"x")
                    self.wfile.flush()
                    time.sleep(0.2)
            except OSError:
                pass
            return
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
if len(sys.argv) > 3:
    import ssl
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[2], sys.argv[3])
    server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
threading.Timer(120, server.shutdown).start()
server.serve_forever()
