"""The Python peer of the large-attachment case: Python's email package builds a message with a
short text body and the file as an application/octet-stream attachment (base64), and smtplib
sends it over a plain connection.

    email_attach.py HOST PORT FILE
"""
import os
import smtplib
import socket
import sys
from email.message import EmailMessage


def main():
    host, port, path = sys.argv[1:4]
    message = EmailMessage()
    message["From"] = "sender@example.org"
    message["To"] = "rcpt@example.org"
    message["Subject"] = "Large attachment"
    message.set_content("A short text body.\n")
    with open(path, "rb") as f:
        message.add_attachment(f.read(), maintype="application", subtype="octet-stream",
                               filename=os.path.basename(path))
    with smtplib.SMTP(host, int(port), local_hostname=socket.gethostname()) as smtp:
        smtp.send_message(message)


if __name__ == "__main__":
    try:
        main()
    except (OSError, smtplib.SMTPException) as error:
        print("email_attach:", error, file=sys.stderr)
        sys.exit(1)
