"""The Python peer of the deliveries cases: one process, Python's smtplib, a new connection per
message with STARTTLS (the server verified against the CA file) and AUTH LOGIN.

    smtplib_deliver.py HOST PORT USER PASSWORD_FILE CA_FILE MESSAGE_FILE COUNT

USER "-" sends without logging in (PASSWORD_FILE is then not read).

The TLS context is made once and reused, as a Python program sending many messages would.
Exits 1 when any delivery fails.
"""
import smtplib
import socket
import ssl
import sys


def main():
    host, port, user, password_file, ca_file, message_file, count = sys.argv[1:8]
    password = None
    if user != "-":
        with open(password_file, encoding="utf-8") as f:
            password = f.readline().rstrip("\r\n")
    with open(message_file, "rb") as f:
        message = f.read()
    context = ssl.create_default_context(cafile=ca_file)
    # Named once: smtplib would otherwise look up the fully qualified name for every EHLO.
    local_name = socket.gethostname()
    for _ in range(int(count)):
        with smtplib.SMTP(host, int(port), local_hostname=local_name) as smtp:
            smtp.starttls(context=context)
            if password is not None:
                smtp.login(user, password)  # the server offers LOGIN only
            smtp.sendmail("sender@example.org", ["rcpt@example.org"], message)


if __name__ == "__main__":
    try:
        main()
    except (OSError, smtplib.SMTPException) as error:
        print("smtplib_deliver:", error, file=sys.stderr)
        sys.exit(1)
