"""A real SMTP server for the integration tests: aiosmtpd on 127.0.0.1, optionally with
STARTTLS and AUTH LOGIN, or AUTH XOAUTH2 and OAUTHBEARER with the access tokens of the mock OAuth
provider (mock_oauth_provider.py), recording every command it receives, in order, one per line, and
storing every message it accepts byte for byte.

Prints the port it listens on as its first line of output, then serves until terminated.
Records hold the command verb and its argument; for AUTH only the mechanism is kept (never
credentials).
"""
import argparse
import asyncio
import base64
import binascii
import functools
import json
import logging
import os
import ssl
import sys
import time
import warnings

from aiosmtpd.smtp import MISSING, SMTP, AuthResult, LoginPassword

VERBS = ["HELO", "EHLO", "STARTTLS", "AUTH", "MAIL", "RCPT", "DATA", "RSET", "QUIT", "NOOP",
         "VRFY", "EXPN"]


def parse_args():
    parser = argparse.ArgumentParser()
    parser.add_argument("--record", required=True, help="file that receives the commands")
    parser.add_argument("--messages", required=True, help="folder for accepted messages")
    parser.add_argument("--cert", help="server certificate (PEM); enables STARTTLS")
    parser.add_argument("--key", help="server key (PEM)")
    parser.add_argument("--old-tls", action="store_true",
                        help="offer only TLS 1.0 and 1.1 after STARTTLS")
    parser.add_argument("--user", help="the one account AUTH LOGIN accepts")
    parser.add_argument("--password", default="")
    parser.add_argument("--auth-in-clear", action="store_true",
                        help="announce AUTH before (or without) TLS")
    parser.add_argument("--refuse", action="append", default=[],
                        help="a recipient address refused with 550 5.1.1 (repeatable)")
    parser.add_argument("--greylist", action="append", default=[],
                        help="a recipient address answered 451 4.7.1 at its first RCPT only, as "
                             "a greylisting server does (repeatable)")
    parser.add_argument("--size-limit", type=int,
                        help="announce SIZE with this limit and refuse larger messages")
    parser.add_argument("--require-fqdn-helo", action="store_true",
                        help="refuse a HELO/EHLO name that is neither fully qualified nor an "
                             "address literal, as Postfix's reject_non_fqdn_helo_hostname does")
    parser.add_argument("--oauth-state",
                        help="the mock OAuth provider's state file: AUTH XOAUTH2 and OAUTHBEARER "
                             "accept the access tokens it issued until they expire")
    parser.add_argument("--oauth-mechanism", action="append", default=[],
                        choices=["XOAUTH2", "OAUTHBEARER"], help="offered (repeatable)")
    parser.add_argument("--oauth-user", help="the identity the tokens must come with")
    parser.add_argument("--oauth-refuse", action="store_true",
                        help="answer every token with the error challenge")
    return parser.parse_args()


# Old protocol versions are offered on purpose (see --old-tls); aiosmtpd's own deprecations are
# not this test's business either.
warnings.simplefilter("ignore", DeprecationWarning)
logging.getLogger("mail.log").setLevel(logging.ERROR)


def tls_context(args):
    if not args.cert:
        return None
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    if args.old_tls:
        context.minimum_version = ssl.TLSVersion.TLSv1
        context.maximum_version = ssl.TLSVersion.TLSv1_1
        context.set_ciphers("DEFAULT:@SECLEVEL=0")
    return context


class Recorder:
    def __init__(self, path):
        self.file = open(path, "a", encoding="utf-8", buffering=1)

    def write(self, verb, arg, suffix=""):
        if verb == "AUTH":
            arg = (arg or "").split(" ")[0]
        self.file.write((verb + " " + (arg or "")).rstrip() + suffix + "\n")
        self.file.flush()


def tls_note(session):
    """How the connection's TLS session began, for the record: " (TLS new)",
    " (TLS resumed)", or nothing on a connection in clear."""
    tls = session.transport.get_extra_info("ssl_object") if session.transport else None
    if tls is None:
        return ""
    return " (TLS resumed)" if tls.session_reused else " (TLS new)"


def fully_qualified(name):
    """A name with a dot in it, or an address literal: what reject_non_fqdn_helo_hostname lets
    pass."""
    name = (name or "").strip()
    if name.startswith("[") and name.endswith("]"):
        return True
    labels = name.split(".")
    return len(labels) > 1 and all(labels)


def recording_smtp_class(recorder, require_fqdn_helo):
    def wrap(verb):
        original = getattr(SMTP, "smtp_" + verb)

        @functools.wraps(original)
        async def command(self, arg):
            recorder.write(verb, arg, tls_note(self) if verb == "EHLO" else "")
            if require_fqdn_helo and verb in ("HELO", "EHLO") and not fully_qualified(arg):
                await self.push("504 5.5.2 %s: Helo command rejected: need fully-qualified "
                                "hostname" % (arg or ""))
                return None
            return await original(self, arg)

        return command

    attributes = {"smtp_" + verb: wrap(verb) for verb in VERBS}
    return type("RecordingSMTP", (SMTP,), attributes)


class Handler:
    def __init__(self, folder, refused, greylisted=()):
        self.folder = folder
        self.refused = set(refused)
        self.greylisted = set(greylisted)
        self.count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address in self.refused:
            return "550 5.1.1 <%s>: Recipient address rejected: User unknown" % address
        if address in self.greylisted:
            self.greylisted.discard(address)
            return "451 4.7.1 <%s>: Recipient address rejected: Greylisted" % address
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        path = os.path.join(self.folder, "message-%d.eml" % self.count)
        content = envelope.original_content
        if content is None:
            content = envelope.content
        with open(path, "wb") as out:
            out.write(content)
        return "250 2.0.0 OK stored"


def authenticator_for(args):
    def authenticate(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword) and args.user is not None
              and auth_data.login == args.user.encode()
              and auth_data.password == args.password.encode())
        # handled=False: aiosmtpd itself answers a failure with 535.
        return AuthResult(success=ok, handled=False)

    return authenticate


# What a server sends instead of refusing at once (RFC 7628; Google's XOAUTH2 does the same).
ERROR_CHALLENGE = {"status": "invalid_token", "scope": "https://mail.example.test/smtp",
                   "openid-configuration": "https://id.example.test/.well-known/openid-configuration"}
# The client's answer to it: XOAUTH2 an empty response, OAUTHBEARER a single %x01.
ERROR_ACKNOWLEDGEMENT = {"XOAUTH2": b"", "OAUTHBEARER": b"\x01"}


def parse_xoauth2(blob):
    """(user, token) of "user=U^Aauth=Bearer T^A^A", or None."""
    parts = blob.split(b"\x01")
    if len(parts) != 4 or parts[2:] != [b"", b""] or not parts[0].startswith(b"user=") \
            or not parts[1].startswith(b"auth=Bearer "):
        return None
    return parts[0][5:].decode(), parts[1][12:].decode()


def parse_oauthbearer(blob):
    """(user, token) of "n,a=U,^A[key=value^A]...^A" (RFC 7628), or None."""
    if not blob.endswith(b"\x01\x01"):
        return None
    header, *pairs = blob[:-2].split(b"\x01")
    fields = header.split(b",")
    if len(fields) != 3 or fields[0] != b"n" or not fields[1].startswith(b"a=") or fields[2]:
        return None
    user = fields[1][2:].replace(b"=2C", b",").replace(b"=3D", b"=").decode()
    values = dict(pair.split(b"=", 1) for pair in pairs if b"=" in pair)
    auth = values.get(b"auth", b"")
    if not auth.startswith(b"Bearer "):
        return None
    return user, auth[7:].decode()


def token_is_valid(state_path, token):
    with open(state_path, encoding="utf-8") as file:
        expiry = json.load(file)["access_tokens"].get(token)
    return expiry is not None and expiry > time.time()


def oauth_handler_class(args):
    """The handler with an auth_<MECHANISM> method for each OAuth mechanism offered."""

    def mechanism(name, parse):
        async def authenticate(self, server, auth_args):
            if len(auth_args) > 1:
                try:
                    blob = base64.b64decode(auth_args[1], validate=True)
                except binascii.Error:
                    return AuthResult(success=False, handled=False,
                                      message="501 5.5.2 Can't decode base64")
            else:
                blob = await server.challenge_auth("")
            if blob is MISSING:
                return AuthResult(success=False, handled=True)
            credentials = parse(blob)
            if credentials is None:
                return AuthResult(success=False, handled=False,
                                  message="501 5.5.2 Malformed " + name)
            user, token = credentials
            if not args.oauth_refuse and user == args.oauth_user \
                    and token_is_valid(args.oauth_state, token):
                return AuthResult(success=True)
            answer = await server.challenge_auth(json.dumps(ERROR_CHALLENGE))
            if answer is MISSING:
                return AuthResult(success=False, handled=True)
            if answer != ERROR_ACKNOWLEDGEMENT[name]:
                return AuthResult(success=False, handled=False,
                                  message="501 5.5.2 Not the answer to the error challenge")
            return AuthResult(success=False, handled=False,
                              message="535 5.7.8 Authentication credentials invalid")

        return authenticate

    parsers = {"XOAUTH2": parse_xoauth2, "OAUTHBEARER": parse_oauthbearer}
    methods = {"auth_" + name: mechanism(name, parsers[name]) for name in args.oauth_mechanism}
    return type("OAuthHandler", (Handler,), methods)


async def main():
    args = parse_args()
    recorder = Recorder(args.record)
    smtp_class = recording_smtp_class(recorder, args.require_fqdn_helo)
    handler = oauth_handler_class(args)(args.messages, args.refuse, args.greylist)
    options = dict(decode_data=False, hostname="test.server",
                   tls_context=tls_context(args),
                   auth_require_tls=not args.auth_in_clear)
    if args.size_limit is not None:
        options["data_size_limit"] = args.size_limit
    if args.user is not None:
        options["authenticator"] = authenticator_for(args)
        options["auth_exclude_mechanism"] = ["PLAIN"]
    elif args.oauth_mechanism:
        options["auth_exclude_mechanism"] = ["PLAIN", "LOGIN"]
        options["auth_required"] = True
    loop = asyncio.get_running_loop()
    server = await loop.create_server(lambda: smtp_class(handler, **options), "127.0.0.1", 0)
    print(server.sockets[0].getsockname()[1], flush=True)
    await server.serve_forever()


if __name__ == "__main__":
    try:
        asyncio.run(main())
    except KeyboardInterrupt:
        sys.exit(0)
