#!/usr/bin/env python3
"""A stand-in for the user's browser, usable as $BROWSER: fetches the URL it is given and
follows the redirects, to the program's loopback address in the end, as a browser would after
the user signed in. Prints nothing: the URL holds the sign-in's state and challenge.

--twice URL: follows the provider's redirect, then brings it back to the loopback address over
two connections at once (a browser that asks twice) and prints the status of each answer, one
per line, in the order the requests were sent."""
import socket
import sys
import urllib.parse
import urllib.request


class NoRedirect(urllib.request.HTTPRedirectHandler):
    def redirect_request(self, *args):
        return None


def redirect_target(url):
    opener = urllib.request.build_opener(NoRedirect)
    try:
        opener.open(url, timeout=30)
    except urllib.error.HTTPError as answer:
        return answer.headers["Location"]
    raise RuntimeError("no redirect")


def twice(url):
    target = urllib.parse.urlsplit(redirect_target(url))
    request = (f"GET {target.path or '/'}?{target.query} HTTP/1.1\r\n"
               f"Host: {target.netloc}\r\n\r\n").encode()
    connections = [socket.create_connection((target.hostname, target.port), timeout=30)
                   for _ in range(2)]
    for connection in connections:
        connection.sendall(request)
    for connection in connections:
        answer = b""
        while b"\r\n" not in answer:
            part = connection.recv(4096)
            if not part:
                break
            answer += part
        print(answer.split(b"\r\n", 1)[0].decode(errors="replace"), flush=True)
        connection.close()
    return 0


def main():
    try:
        if sys.argv[1] == "--twice":
            return twice(sys.argv[2])
        with urllib.request.urlopen(sys.argv[1], timeout=30) as answer:
            answer.read()
    except Exception as error:  # the program under test tells what went wrong
        print(f"oauth_test_browser: {type(error).__name__}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
