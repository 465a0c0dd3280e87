#!/usr/bin/env python3
"""A stand-in for the user's browser, usable as $BROWSER: fetches the URL it is given and
follows the redirects, to the program's loopback address in the end, as a browser would after
the user signed in. Prints nothing: the URL holds the sign-in's state and challenge."""
import sys
import urllib.request


def main():
    try:
        with urllib.request.urlopen(sys.argv[1], timeout=30) as answer:
            answer.read()
    except Exception as error:  # the program under test tells what went wrong
        print(f"oauth_test_browser: {type(error).__name__}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
