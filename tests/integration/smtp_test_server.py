"""A real SMTP server for the integration tests: aiosmtpd on 127.0.0.1, optionally with
STARTTLS and AUTH LOGIN, recording every command it receives, in order, one per line, and
storing every message it accepts byte for byte.

Prints the port it listens on as its first line of output, then serves until terminated.
Records hold the command verb and its argument; for AUTH only the mechanism is kept (never
credentials).
"""
import argparse
import asyncio
import functools
import logging
import os
import ssl
import sys
import warnings

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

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
    parser.add_argument("--size-limit", type=int,
                        help="announce SIZE with this limit and refuse larger messages")
    parser.add_argument("--require-fqdn-helo", action="store_true",
                        help="refuse a HELO/EHLO name that is neither fully qualified nor an "
                             "address literal, as Postfix's reject_non_fqdn_helo_hostname does")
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
    def __init__(self, folder, refused):
        self.folder = folder
        self.refused = set(refused)
        self.count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address in self.refused:
            return "550 5.1.1 <%s>: Recipient address rejected: User unknown" % address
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


async def main():
    args = parse_args()
    recorder = Recorder(args.record)
    smtp_class = recording_smtp_class(recorder, args.require_fqdn_helo)
    handler = Handler(args.messages, args.refuse)
    options = dict(decode_data=False, hostname="test.server",
                   tls_context=tls_context(args),
                   auth_require_tls=not args.auth_in_clear)
    if args.size_limit is not None:
        options["data_size_limit"] = args.size_limit
    if args.user is not None:
        options["authenticator"] = authenticator_for(args)
        options["auth_exclude_mechanism"] = ["PLAIN"]
    loop = asyncio.get_running_loop()
    server = await loop.create_server(lambda: smtp_class(handler, **options), "127.0.0.1", 0)
    print(server.sockets[0].getsockname()[1], flush=True)
    await server.serve_forever()


if __name__ == "__main__":
    try:
        asyncio.run(main())
    except KeyboardInterrupt:
        sys.exit(0)
