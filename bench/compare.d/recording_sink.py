"""The SMTP sink of the slow-link case: aiosmtpd with STARTTLS, AUTH PLAIN and LOGIN (inside TLS
only) and PIPELINING, accepting one account, discarding every message, and recording when each
piece of a client's input arrived and when each reply left, for counting round trips.

    recording_sink.py --listen ADDRESS --cert PEM --key PEM --user USER --password-file FILE
                      --record FILE

Prints the port it listens on as its first line, then serves until terminated. The record holds
one JSON object a line, with the connection's number "c" and the monotonic time "t" in seconds:
  {"e": "open"}                     the connection was accepted
  {"e": "in", "lines": [...]}       one read of the connection (what arrived at once), with the
                                    command verbs of the lines it completed: message data lines
                                    are "data", the end of the data ".", answers within AUTH
                                    "auth" (no argument and no credential is ever written)
  {"e": "out", "reply": "250"}      one reply line left
  {"e": "message"}                  a message was accepted
  {"e": "close"}                    the client ended the connection
After QUIT the sink answers 221 and waits for the client to close, so that the record shows
whether the client waited for that answer.
"""
import argparse
import asyncio
import json
import logging
import ssl
import sys
import time
import warnings

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

warnings.simplefilter("ignore", DeprecationWarning)
logging.getLogger("mail.log").setLevel(logging.ERROR)


class Record:
    def __init__(self, path):
        self.file = open(path, "a", encoding="utf-8", buffering=1)
        self.connections = 0

    def write(self, connection, event, **fields):
        fields.update(c=connection, t=time.monotonic(), e=event)
        self.file.write(json.dumps(fields) + "\n")


class LineVerbs:
    """Splits what a client sends into lines and names each by its command verb, following the
    exchange far enough to tell commands from message data and AUTH answers."""

    def __init__(self):
        self.pending = b""
        self.in_data = False
        self.auth_answers = 0

    def feed(self, data):
        self.pending += data
        *lines, self.pending = self.pending.split(b"\r\n")
        return [self.name(line) for line in lines]

    def name(self, line):
        if self.in_data:
            if line == b".":
                self.in_data = False
                return "."
            return "data"
        if self.auth_answers:
            self.auth_answers -= 1
            return "auth"
        words = line.split()
        verb = words[0].upper().decode("ascii", "replace") if words else ""
        if verb == "DATA":
            self.in_data = True  # the sink answers every DATA with 354
        elif verb == "AUTH" and len(words) >= 2:
            mechanism = words[1].upper()
            # LOGIN asks for what its first line did not carry; PLAIN without its initial
            # response asks for it once.
            if mechanism == b"LOGIN":
                self.auth_answers = 1 if len(words) > 2 else 2
            elif mechanism == b"PLAIN" and len(words) == 2:
                self.auth_answers = 1
            verb += " " + mechanism.decode("ascii", "replace")
        return verb


def recording_smtp_class(record):
    class RecordingSMTP(SMTP):
        def connection_made(self, transport):
            if getattr(self, "number", None) is None:
                record.connections += 1
                self.number = record.connections
                self.verbs = LineVerbs()
                self.closed = False
                record.write(self.number, "open")
            super().connection_made(transport)

        def data_received(self, data):
            record.write(self.number, "in", lines=self.verbs.feed(data))
            super().data_received(data)

        def eof_received(self):
            self.note_close()
            return super().eof_received()

        def connection_lost(self, error):
            self.note_close()
            super().connection_lost(error)

        def note_close(self):
            if not self.closed:
                self.closed = True
                record.write(self.number, "close")

        async def push(self, status):
            await super().push(status)
            text = status.decode() if isinstance(status, bytes) else status
            record.write(self.number, "out", reply=text[:3])

        async def smtp_QUIT(self, arg):
            # The client is to end the connection, so that its wait for this reply shows.
            await self.push("221 Bye")

    return RecordingSMTP


class Handler:
    def __init__(self, record):
        self.record = record

    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        session.host_name = hostname
        return responses[:-1] + ["250-PIPELINING", responses[-1]]

    async def handle_DATA(self, server, session, envelope):
        self.record.write(server.number, "message")
        return "250 2.0.0 Queued"


def authenticator(user, password):
    def authenticate(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword) and auth_data.login == user.encode()
              and auth_data.password == password.encode())
        return AuthResult(success=ok, handled=False)

    return authenticate


async def main():
    parser = argparse.ArgumentParser()
    for name in ("--listen", "--cert", "--key", "--user", "--password-file", "--record"):
        parser.add_argument(name, required=True)
    args = parser.parse_args()
    with open(args.password_file, encoding="utf-8") as f:
        password = f.readline().rstrip("\r\n")
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    record = Record(args.record)
    smtp_class = recording_smtp_class(record)
    handler = Handler(record)
    loop = asyncio.get_running_loop()
    server = await loop.create_server(
        lambda: smtp_class(handler, decode_data=False, hostname="sink.bench.test",
                           tls_context=context, auth_require_tls=True,
                           authenticator=authenticator(args.user, password)),
        args.listen, 0)
    print(server.sockets[0].getsockname()[1], flush=True)
    await server.serve_forever()


if __name__ == "__main__":
    try:
        asyncio.run(main())
    except KeyboardInterrupt:
        sys.exit(0)
