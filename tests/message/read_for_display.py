#!/usr/bin/python3
"""Reads every *.eml in a folder as stored (no dot-stuffing) with Python's email package
(policy.default) and writes, as JSON, what a mail reader shows of each: From and To (display
names and addresses), the subject, the date (seconds since the epoch), the plain text body (line
ends as LF) with its charset, each attachment's file name and decoded size (a message that is
one file is its own), the HTML body, the inline parts of each multipart/related (those it counts
as its attachments that have a Content-ID: the ID without angle brackets, the content type, the
SHA-256 of the decoded bytes), and the parser's defects."""

import email
import hashlib
import json
import os
import sys
from email import policy


def addresses(header):
    if header is None:
        return []
    return [{"name": a.display_name, "address": a.addr_spec} for a in header.addresses]


def attachments(message):
    # A message that is one file and nothing else is its own attachment.
    if not message.is_multipart():
        return [message] if message.is_attachment() else []
    return list(message.iter_attachments())


def inline_parts(message):
    return [{"cid": str(part["content-id"]).strip().removeprefix("<").removesuffix(">"),
             "type": part.get_content_type(),
             "sha256": hashlib.sha256(part.get_payload(decode=True) or b"").hexdigest()}
            for related in message.walk() if related.get_content_type() == "multipart/related"
            for part in related.iter_attachments() if part["content-id"] is not None]


def describe(message):
    body = message.get_body(preferencelist=("plain",))
    html = message.get_body(preferencelist=("html",))
    return {
        "from": addresses(message["from"]),
        "to": addresses(message["to"]),
        "subject": str(message["subject"] or ""),
        "date": int(message["date"].datetime.timestamp()) if message["date"] else None,
        "body": None if body is None else body.get_content().replace("\r\n", "\n"),
        "charset": None if body is None else body.get_param("charset"),
        "html": None if html is None else html.get_content().replace("\r\n", "\n"),
        "inline": inline_parts(message),
        "attachments": [{"filename": part.get_filename(),
                         "size": len(part.get_payload(decode=True) or b"")}
                        for part in attachments(message)],
        "defects": [type(d).__name__ for part in message.walk() for d in part.defects],
    }


def main():
    folder, result = sys.argv[1], sys.argv[2]
    found = {}
    for name in sorted(os.listdir(folder)):
        if name.endswith(".eml"):
            with open(os.path.join(folder, name), "rb") as f:
                found[name] = describe(email.message_from_bytes(f.read(), policy=policy.default))
    with open(result, "w", encoding="utf-8") as f:
        json.dump(found, f, ensure_ascii=False)


if __name__ == "__main__":
    main()
