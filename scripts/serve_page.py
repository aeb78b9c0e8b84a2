#!/usr/bin/env python3
"""Serves the built page for a look: python3 scripts/serve_page.py DIR PORT [ADDRESS].

ADDRESS is the IP address to listen on, 127.0.0.1 unless given (0.0.0.0 or ::
lets a phone on the same network in)."""
import functools
import http.server
import ipaddress
import socket
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    # Older Pythons do not know the wasm type, and browsers compile wasm
    # while it downloads only when it is served as such.
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript"}


class Server(http.server.ThreadingHTTPServer):
    address_family = socket.AF_INET


class Server6(http.server.ThreadingHTTPServer):
    address_family = socket.AF_INET6


def main():
    usage = "usage: serve_page.py DIR PORT [ADDRESS] (PORT 1 to 65535, ADDRESS an IP address)"
    if len(sys.argv) not in (3, 4) or not sys.argv[2].isdigit() or not 0 < int(sys.argv[2]) < 65536:
        sys.exit(usage)
    try:
        address = ipaddress.ip_address(sys.argv[3] if len(sys.argv) == 4 else "127.0.0.1")
    except ValueError:
        sys.exit(usage)
    server_class = Server6 if address.version == 6 else Server
    handler = functools.partial(Handler, directory=sys.argv[1])
    try:
        server = server_class((str(address), int(sys.argv[2])), handler)
    except OSError as e:
        sys.exit(f"serve_page.py: cannot listen on {address} port {sys.argv[2]}: {e.strerror}")
    with server:
        try:
            server.serve_forever()
        except KeyboardInterrupt:
            pass


if __name__ == "__main__":
    main()
