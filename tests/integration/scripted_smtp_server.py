"""A scripted SMTP peer for the integration tests: it says and does exactly what a JSON script
tells it, including what a polite server never does (malformed or endless replies, silence,
closing in the middle of a transaction, bytes in clear after agreeing to STARTTLS).

Usage: scripted_smtp_server.py SCRIPT.json RECORD [CERT KEY]
The script is a list of steps run once per accepted connection:
  ["send", TEXT]     send TEXT (encoded as Latin-1) in one write
  ["trickle", TEXT, SECONDS]
                     send TEXT one byte at a time, SECONDS apart
  ["repeat", TEXT, SECONDS, COUNT]
                     send TEXT COUNT times (0: until the client leaves), SECONDS apart
  ["expect"]         read one line from the client and record it
  ["data"]           read and record the lines of a message up to its lone "."
  ["sleep", SECONDS]
  ["tls"]            run the TLS server handshake (CERT and KEY) on the connection
  ["tls-trickle", SECONDS]
                     run the TLS server handshake, sending its records one byte at a time,
                     SECONDS apart (it does not end before the client gives up)
  ["close"]          close the connection now
  ["silence"]        answer nothing any more; record what arrives until the client leaves
After the last step the server records lines until the client closes.
Prints the port as its first line of output.
"""
import json
import socket
import ssl
import sys
import time


class Connection:
    def __init__(self, sock, record):
        self.sock = sock
        self.record = record
        self.buffer = b""

    def read_line(self):
        while b"\n" not in self.buffer:
            try:
                chunk = self.sock.recv(65536)
            except (OSError, ssl.SSLError):
                chunk = b""
            if not chunk:
                raise EOFError
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        self.record.write(line.rstrip(b"\r").decode("latin-1") + "\n")
        self.record.flush()
        return line

    def drain(self):
        try:
            while True:
                self.read_line()
        except EOFError:
            pass


def trickle(conn, data, interval):
    for byte in data:
        conn.sock.sendall(bytes([byte]))
        time.sleep(interval)


def repeat(conn, data, interval, count):
    sent = 0
    while count == 0 or sent < count:
        conn.sock.sendall(data)
        sent += 1
        if interval:
            time.sleep(interval)


def trickle_tls(conn, context, interval):
    incoming, outgoing = ssl.MemoryBIO(), ssl.MemoryBIO()
    tls = context.wrap_bio(incoming, outgoing, server_side=True)
    while True:
        try:
            tls.do_handshake()
            done = True
        except ssl.SSLWantReadError:
            done = False
        trickle(conn, outgoing.read(), interval)
        if done:
            return
        chunk = conn.sock.recv(65536)
        if not chunk:
            raise EOFError
        incoming.write(chunk)


def serve(conn, steps, context):
    for step in steps:
        kind = step[0]
        if kind == "send":
            conn.sock.sendall(step[1].encode("latin-1"))
        elif kind == "trickle":
            trickle(conn, step[1].encode("latin-1"), step[2])
        elif kind == "repeat":
            repeat(conn, step[1].encode("latin-1"), step[2], step[3])
        elif kind == "tls-trickle":
            trickle_tls(conn, context, step[1])
        elif kind == "expect":
            conn.read_line()
        elif kind == "data":
            while conn.read_line().rstrip(b"\r") != b".":
                pass
        elif kind == "sleep":
            time.sleep(step[1])
        elif kind == "tls":
            conn.sock = context.wrap_socket(conn.sock, server_side=True)
        elif kind == "close":
            return
        elif kind == "silence":
            break
    conn.drain()


def main():
    steps = json.load(open(sys.argv[1], encoding="utf-8"))
    record = open(sys.argv[2], "a", encoding="latin-1")
    context = None
    if len(sys.argv) > 4:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[3], sys.argv[4])
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    print(listener.getsockname()[1], flush=True)
    while True:
        sock, _ = listener.accept()
        conn = Connection(sock, record)
        try:
            serve(conn, steps, context)
        except (EOFError, OSError, ssl.SSLError):
            pass
        finally:
            record.write("<closed>\n")
            record.flush()
            try:
                conn.sock.close()
            except OSError:
                pass


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        pass
