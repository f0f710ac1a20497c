"""Serves the browser build on 127.0.0.1 (scripts/web-serve.sh, the web tests).

Files are sent with the types browsers insist on (application/wasm) and
without caching, so a rebuilt game is picked up on reload. `extra` lets the
tests add routes of their own.
"""
import http.server
import os
import socketserver
import threading

TYPES = {".wasm": "application/wasm", ".js": "text/javascript", ".data": "application/octet-stream",
         ".html": "text/html; charset=utf-8", ".png": "image/png"}


def make_handler(root, extra=None):
    class Handler(http.server.SimpleHTTPRequestHandler):
        def __init__(self, *args, **kwargs):
            super().__init__(*args, directory=root, **kwargs)

        def guess_type(self, path):
            return TYPES.get(os.path.splitext(path)[1], super().guess_type(path))

        def end_headers(self):
            self.send_header("Cache-Control", "no-cache")
            super().end_headers()

        def log_message(self, *args):
            pass

        def do_GET(self):
            if extra and extra(self, "GET"):
                return
            super().do_GET()

        def do_POST(self):
            if extra and extra(self, "POST"):
                return
            self.send_error(404)

    return Handler


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def start(root, port=0, extra=None):
    server = Server(("127.0.0.1", port), make_handler(root, extra))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


if __name__ == "__main__":
    import sys
    root, port = sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 8080
    server = Server(("127.0.0.1", port), make_handler(root))
    print("Brambleton is served at http://127.0.0.1:%d/ (Ctrl+C stops)" % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
