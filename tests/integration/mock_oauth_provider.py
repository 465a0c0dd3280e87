#!/usr/bin/env python3
"""A local OAuth 2.0 provider for the sign-in and delivery tests, on 127.0.0.1.

Prints the port it listens on as its first line of output, then serves until terminated.

/authorize   redirects (302) to the client's loopback redirect_uri with a code and the state.
/token       authorization_code (checks the client ID, the redirect URI and the PKCE verifier
             against the S256 challenge) and refresh_token grants; issues access tokens of a
             settable lifetime and refresh tokens (rotated with --rotate).
/revoke      revokes a refresh token (form field "token"), as RFC 7009.
/settings    changes the access token lifetime (form field "access_lifetime") while running.

Hostile token endpoints: --huge-reply N answers /token with N bytes of JSON-looking text and no
Content-Length (--huge-reply-length says it in the header too), recording how many bytes went
out before the client let go ("huge reply sent N"); --trickle answers /token with a valid
answer one byte every 0.2 s.

Every token it ever issued is kept in the state file (JSON), so that the SMTP test server can
accept exactly these and the tests can look for them where they must not be. The record file
gets one line per request with every code, verifier, token and secret masked.
"""
import argparse
import base64
import hashlib
import http.server
import json
import os
import secrets
import sys
import threading
import time
import urllib.parse

SECRET_FIELDS = {"code", "code_verifier", "refresh_token", "access_token", "client_secret",
                 "token"}


def parse_args():
    parser = argparse.ArgumentParser()
    parser.add_argument("--state", required=True, help="JSON file of every token issued")
    parser.add_argument("--record", required=True, help="file that receives the requests")
    parser.add_argument("--client-id", required=True)
    parser.add_argument("--client-secret", default="", help="required from the client when set")
    parser.add_argument("--access-lifetime", type=int, default=3600, help="seconds")
    parser.add_argument("--rotate", action="store_true",
                        help="each refresh gives a new refresh token and revokes the old one")
    parser.add_argument("--wrong-state", action="store_true",
                        help="redirect with a state other than the one the client sent")
    parser.add_argument("--deny", action="store_true",
                        help="redirect with error=access_denied, as after the user's Deny")
    parser.add_argument("--wrong-challenge", action="store_true",
                        help="keep a challenge no verifier of the client matches")
    parser.add_argument("--huge-reply", type=int, default=0, help="bytes of the /token answer")
    parser.add_argument("--huge-reply-length", action="store_true",
                        help="announce the huge answer's length in Content-Length")
    parser.add_argument("--trickle", action="store_true",
                        help="send the /token answer one byte every 0.2 s")
    return parser.parse_args()


class Provider:
    def __init__(self, args):
        self.args = args
        self.lock = threading.Lock()
        self.codes = {}
        self.issued_codes = []
        self.access = {}   # token -> expiry (epoch seconds)
        self.refresh = {}  # token -> {"revoked": bool}
        self.lifetime = args.access_lifetime
        self.record = open(args.record, "a", encoding="utf-8", buffering=1)
        self.save()

    def save(self):
        state = {"access_tokens": self.access, "refresh_tokens": self.refresh,
                 "codes": self.issued_codes}
        temporary = self.args.state + ".tmp"
        with open(temporary, "w", encoding="utf-8") as file:
            json.dump(state, file)
        os.replace(temporary, self.args.state)

    def log(self, method, path, fields, outcome):
        masked = " ".join(f"{name}={'***' if name in SECRET_FIELDS else value}"
                          for name, value in sorted(fields.items()))
        self.record.write(f"{method} {path} {masked} -> {outcome}\n".replace("  ", " "))

    def issue(self, client_id, scope):
        access = "at-" + secrets.token_urlsafe(24)
        refresh = "rt-" + secrets.token_urlsafe(24)
        self.access[access] = time.time() + self.lifetime
        self.refresh[refresh] = {"revoked": False, "client_id": client_id, "scope": scope}
        return access, refresh

    def authorize(self, query):
        client_id = query.get("client_id", "")
        redirect_uri = query.get("redirect_uri", "")
        parsed = urllib.parse.urlsplit(redirect_uri)
        if client_id != self.args.client_id:
            return 400, None, "unknown client_id"
        if parsed.scheme != "http" or parsed.hostname != "127.0.0.1" or not parsed.port:
            return 400, None, "redirect_uri is not a loopback address"
        if query.get("response_type") != "code" or query.get("code_challenge_method") != "S256" \
                or len(query.get("code_challenge", "")) != 43:
            return 400, None, "PKCE S256 and response_type=code are required"
        code = "code-" + secrets.token_urlsafe(16)
        self.issued_codes.append(code)
        challenge = query["code_challenge"]
        if self.args.wrong_challenge:
            challenge = base64.urlsafe_b64encode(hashlib.sha256(b"other").digest()) \
                .rstrip(b"=").decode()
        self.codes[code] = {"client_id": client_id, "redirect_uri": redirect_uri,
                            "challenge": challenge, "scope": query.get("scope", "")}
        state = query.get("state", "")
        if self.args.wrong_state:
            state = "not-" + state
        answer = {"code": code, "state": state}
        if self.args.deny:
            answer = {"error": "access_denied", "error_description": "The user denied access.",
                      "state": state}
        location = redirect_uri + "?" + urllib.parse.urlencode(answer)
        return 302, location, "redirected"

    def token(self, form):
        if form.get("client_id") != self.args.client_id:
            return 401, {"error": "invalid_client", "error_description": "Unknown client."}
        if self.args.client_secret and form.get("client_secret") != self.args.client_secret:
            return 401, {"error": "invalid_client", "error_description": "Wrong client secret."}
        grant = form.get("grant_type")
        if grant == "authorization_code":
            return self.exchange_code(form)
        if grant == "refresh_token":
            return self.use_refresh_token(form)
        return 400, {"error": "unsupported_grant_type"}

    def exchange_code(self, form):
        entry = self.codes.pop(form.get("code", ""), None)
        if entry is None:
            return 400, {"error": "invalid_grant", "error_description": "Unknown or used code."}
        if form.get("redirect_uri") != entry["redirect_uri"]:
            return 400, {"error": "invalid_grant", "error_description": "redirect_uri differs."}
        verifier = form.get("code_verifier", "").encode()
        challenge = base64.urlsafe_b64encode(hashlib.sha256(verifier).digest()).rstrip(b"=")
        if len(verifier) < 43 or challenge.decode() != entry["challenge"]:
            return 400, {"error": "invalid_grant",
                         "error_description": "The code verifier does not match the challenge."}
        access, refresh = self.issue(entry["client_id"], entry["scope"])
        return 200, self.answer(access, refresh, entry["scope"])

    def use_refresh_token(self, form):
        old = form.get("refresh_token", "")
        entry = self.refresh.get(old)
        if entry is None or entry["revoked"]:
            return 400, {"error": "invalid_grant",
                         "error_description": "The refresh token was revoked or is unknown."}
        access, refresh = self.issue(entry["client_id"], entry["scope"])
        if self.args.rotate:
            entry["revoked"] = True
            return 200, self.answer(access, refresh, entry["scope"])
        del self.refresh[refresh]
        return 200, self.answer(access, None, entry["scope"])

    def answer(self, access, refresh, scope):
        result = {"access_token": access, "token_type": "Bearer",
                  "expires_in": self.lifetime, "scope": scope}
        if refresh:
            result["refresh_token"] = refresh
        return result

    def revoke(self, form):
        entry = self.refresh.get(form.get("token", ""))
        if entry is not None:
            entry["revoked"] = True
        return 200, {}


class Handler(http.server.BaseHTTPRequestHandler):
    provider = None

    def log_message(self, *args):
        pass

    def send_json(self, status, body):
        data = json.dumps(body).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Cache-Control", "no-store")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        query = dict(urllib.parse.parse_qsl(url.query))
        provider = self.provider
        with provider.lock:
            if url.path != "/authorize":
                provider.log("GET", url.path, query, 404)
                self.send_error(404)
                return
            status, location, note = provider.authorize(query)
            provider.log("GET", url.path, query, f"{status} {note}")
            provider.save()
        if location:
            self.send_response(302)
            self.send_header("Location", location)
            self.send_header("Content-Length", "0")
            self.end_headers()
        else:
            self.send_error(status, note)

    def send_huge(self, size):
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        if self.provider.args.huge_reply_length:
            self.send_header("Content-Length", str(size))
        self.send_header("Connection", "close")
        self.end_headers()
        chunk = b'{"access_token":"' + b"x" * 65500
        sent = 0
        try:
            while sent < size:
                part = chunk[:size - sent]
                self.wfile.write(part)
                sent += len(part)
        except OSError:
            pass
        with self.provider.lock:
            self.provider.record.write(f"huge reply sent {sent}\n")

    def send_trickle(self):
        data = json.dumps({"access_token": "at-trickled", "token_type": "Bearer"}).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        try:
            for byte in data:
                self.wfile.write(bytes([byte]))
                self.wfile.flush()
                time.sleep(0.2)
        except OSError:
            pass

    def do_POST(self):
        url = urllib.parse.urlsplit(self.path)
        length = int(self.headers.get("Content-Length", "0"))
        form = dict(urllib.parse.parse_qsl(self.rfile.read(length).decode()))
        provider = self.provider
        if url.path == "/token" and provider.args.huge_reply:
            self.send_huge(provider.args.huge_reply)
            return
        if url.path == "/token" and provider.args.trickle:
            self.send_trickle()
            return
        with provider.lock:
            if url.path == "/token":
                status, body = provider.token(form)
            elif url.path == "/revoke":
                status, body = provider.revoke(form)
            elif url.path == "/settings":
                provider.lifetime = int(form.get("access_lifetime", provider.lifetime))
                status, body = 200, {}
            else:
                status, body = 404, {"error": "not_found"}
            provider.log("POST", url.path, form, f"{status} {body.get('error', '')}".strip())
            provider.save()
        self.send_json(status, body)


def main():
    args = parse_args()
    Handler.provider = Provider(args)
    server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
