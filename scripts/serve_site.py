#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Serves the pages' folder on 127.0.0.1 as a web server should for them.

    scripts/serve_site.py [--port N] [--not-isolated] FOLDER

Every answer is cross-origin isolated (Cross-Origin-Opener-Policy and
Cross-Origin-Embedder-Policy), which lets a page run its program in a
worker of its own; --not-isolated leaves those out, as a plain static
server does, and the program runs on the page's thread. WebAssembly goes
as application/wasm, and nothing is cached without asking again, so that a
new build is seen at once. Port 0 (the default) takes a free port; the
first line printed names it.
"""
import argparse
import functools
import http.server
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    isolated = True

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
    args = parser.parse_args()

    class ThisHandler(Handler):
        isolated = not args.not_isolated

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
