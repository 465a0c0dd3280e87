"""The Python peer of the deliveries cases: one process, Python's smtplib, a new connection per
message with STARTTLS (the server verified against the CA file) and a login (smtplib's choice
among the mechanisms the server offers).

    smtplib_deliver.py HOST PORT USER PASSWORD_FILE CA_FILE MESSAGE_FILE COUNT [--one-connection]

USER "-" sends without logging in (PASSWORD_FILE is then not read). --one-connection sends all
COUNT messages over one connection, as a Python program that keeps it open would.

The TLS context is made once and reused, as a Python program sending many messages would.
Exits 1 when any delivery fails.
"""
import smtplib
import socket
import ssl
import sys


def main():
    host, port, user, password_file, ca_file, message_file, count = sys.argv[1:8]
    one_connection = sys.argv[8:] == ["--one-connection"]
    password = None
    if user != "-":
        with open(password_file, encoding="utf-8") as f:
            password = f.readline().rstrip("\r\n")
    with open(message_file, "rb") as f:
        message = f.read()
    context = ssl.create_default_context(cafile=ca_file)
    # Named once: smtplib would otherwise look up the fully qualified name for every EHLO.
    local_name = socket.gethostname()

    def connect():
        smtp = smtplib.SMTP(host, int(port), local_hostname=local_name)
        smtp.starttls(context=context)
        if password is not None:
            smtp.login(user, password)
        return smtp

    connections = 1 if one_connection else int(count)
    for _ in range(connections):
        with connect() as smtp:
            for _ in range(int(count) // connections):
                smtp.sendmail("sender@example.org", ["rcpt@example.org"], message)


if __name__ == "__main__":
    try:
        main()
    except (OSError, smtplib.SMTPException) as error:
        print("smtplib_deliver:", error, file=sys.stderr)
        sys.exit(1)
