"""Describes a stored e-mail message as JSON, read with Python's own email package, so tests
check what a real mail reader makes of what we wrote.

usage: describe_message.py MESSAGE_FILE

Prints one JSON object: the decoded header fields (from, to, cc, bcc, subject, content_type;
null when absent), the text of the plain body (line ends as LF), the attachments in order
(file name and base64 of the decoded bytes), whether the raw text holds a CR, the longest raw
line, and the parser's defects.
"""
import base64
import email
import email.policy
import json
import sys


def header(message, name):
    value = message.get(name)
    return None if value is None else str(value)


def body_text(message):
    part = message.get_body(preferencelist=("plain",))
    if part is None:
        return None
    return part.get_content().replace("\r\n", "\n")


def attachments(message):
    found = []
    for part in message.iter_attachments():
        data = part.get_payload(decode=True) or b""
        found.append({"filename": part.get_filename(),
                      "base64": base64.b64encode(data).decode("ascii")})
    return found


def defects(message):
    return [type(d).__name__ for part in message.walk() for d in part.defects]


def main():
    with open(sys.argv[1], "rb") as source:
        raw = source.read()
    message = email.message_from_bytes(raw, policy=email.policy.default)
    lines = raw.split(b"\n")
    print(json.dumps({
        "from": header(message, "From"),
        "to": header(message, "To"),
        "cc": header(message, "Cc"),
        "bcc": header(message, "Bcc"),
        "subject": header(message, "Subject"),
        "content_type": message.get_content_type(),
        "body": body_text(message),
        "attachments": attachments(message),
        "has_cr": b"\r" in raw,
        "longest_line": max(len(line.rstrip(b"\r")) for line in lines),
        "defects": defects(message),
    }))


if __name__ == "__main__":
    main()
