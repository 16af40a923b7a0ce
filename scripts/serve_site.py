#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Serves the pages' folder on 127.0.0.1 as a web server should for them.

    scripts/serve_site.py [--port N] [--not-isolated] [--log-bytes] FOLDER

Every answer is cross-origin isolated (Cross-Origin-Opener-Policy and
Cross-Origin-Embedder-Policy), which lets a page run its program in a
worker of its own; --not-isolated leaves those out, as a plain static
server does, and the program runs on the page's thread. WebAssembly goes
as application/wasm, and nothing is cached without asking again, so that a
new build is seen at once. Port 0 (the default) takes a free port; the
first line printed names it. --log-bytes prints a line for each answer:
"sent PATH BYTES", the bytes it sent (headers and body), for the tests.
"""
import argparse
import functools
import http.server
import sys


class CountingWriter:
    """The connection's output, counting the bytes written."""

    def __init__(self, out):
        self.out = out
        self.count = 0

    def write(self, data):
        self.count += len(data)
        return self.out.write(data)

    def __getattr__(self, name):
        return getattr(self.out, name)


class Handler(http.server.SimpleHTTPRequestHandler):
    isolated = True
    log_bytes = False

    def handle_one_request(self):
        if not self.log_bytes:
            super().handle_one_request()
            return
        if not isinstance(self.wfile, CountingWriter):
            self.wfile = CountingWriter(self.wfile)
        self.wfile.count = 0
        super().handle_one_request()
        if getattr(self, "path", None) and self.wfile.count:
            print(f"sent {self.path} {self.wfile.count}", flush=True)

    def end_headers(self):
        if self.isolated:
            self.send_header("Cross-Origin-Opener-Policy", "same-origin")
            self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()


Handler.extensions_map = dict(Handler.extensions_map, **{".wasm": "application/wasm",
                                                         ".webmanifest": "application/manifest+json"})


def main():
    parser = argparse.ArgumentParser(description="Serves the pages' folder on 127.0.0.1.")
    parser.add_argument("folder")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--not-isolated", action="store_true")
    parser.add_argument("--log-bytes", action="store_true")
    args = parser.parse_args()

    class ThisHandler(Handler):
        isolated = not args.not_isolated
        log_bytes = args.log_bytes

    handler = functools.partial(ThisHandler, directory=args.folder)
    with http.server.ThreadingHTTPServer(("127.0.0.1", args.port), handler) as server:
        port = server.server_address[1]
        print(f"Serving {args.folder} on http://127.0.0.1:{port}/ port {port}", flush=True)
        try:
            server.serve_forever()
        except KeyboardInterrupt:
            pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
