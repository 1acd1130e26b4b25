#!/usr/bin/env python3
"""HTTPS servers for the update-check tests, on 127.0.0.1 only.

    version_server.py <tls dir> <files dir> <number of servers> [first port]

With a first port the servers listen on it and the ports after it, otherwise on free ports.
Prints the servers' ports on one line, then serves until killed or its parent ends. Every request
is appended to <files dir>/requests.log as "<server index> <path>". Paths:
  /redirect      302 to /newer.json          /error     500
  /stall         headers, then no byte       /drip      headers, then one byte every 5 ms
  /big           a 5 MB body of JSON text    /deep      30000 nested JSON arrays (60 kB)
  anything else  the file of that name in <files dir> (404 when missing)
"""
import http.server
import os
import ssl
import sys
import threading
import time

tls_dir, files_dir, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
first_port = int(sys.argv[4]) if len(sys.argv) > 4 else 0
log_lock = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send_body(self, status, body, content_type="application/json", length=True):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        if length:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()

    def do_GET(self):
        with log_lock, open(os.path.join(files_dir, "requests.log"), "a") as log:
            log.write("%d %s\n" % (self.server.index, self.path))
        path = self.path.split("?")[0]
        try:
            if path == "/redirect":
                self.send_response(302)
                self.send_header("Location", "/newer.json")
                self.send_header("Content-Length", "0")
                self.end_headers()
            elif path == "/error":
                self.send_body(500, b'{"error": "server error"}')
            elif path in ("/stall", "/drip"):
                self.send_response(200)
                self.send_header("Content-Type", "application/json")
                self.end_headers()
                self.wfile.write(b'{"Linux": {"notes": "')
                self.wfile.flush()
                while True:
                    if path == "/drip":
                        self.wfile.write(b"x")
                        self.wfile.flush()
                        time.sleep(0.005)
                    else:
                        time.sleep(0.5)
            elif path == "/big":
                body = b'{"Linux": {"version": "9.9.9", "url": "https://h.example/", "notes": "'
                body += b"x" * (5 * 1024 * 1024) + b'"}}'
                self.send_body(200, body)
            elif path == "/deep":
                self.send_body(200, b"[" * 30000 + b"]" * 30000)
            else:
                name = os.path.join(files_dir, os.path.basename(path))
                if os.path.isfile(name):
                    with open(name, "rb") as f:
                        self.send_body(200, f.read())
                else:
                    self.send_body(404, b"not found", "text/plain")
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            pass


servers = []
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(os.path.join(tls_dir, "server.pem"), os.path.join(tls_dir, "server.key"))
for i in range(count):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", first_port + i if first_port else 0), Handler)
    server.daemon_threads = True
    server.index = i
    server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    servers.append(server)

print(" ".join(str(s.server_address[1]) for s in servers), flush=True)
parent = os.getppid()
while os.getppid() == parent:  # ends with the test, even when the test could not stop it
    time.sleep(0.2)
