#!/usr/bin/python3
"""Reads every *.eml in a folder as it went over SMTP (dot-stuffed, CR LF lines), undoes the
dot-stuffing, parses it with Python's email package (policy.default) and writes what it found as
JSON: subject, addresses, and every leaf part with its type, file name, decoded bytes (SHA-256
and size) and, for text parts with a charset, the decoded text (line ends as LF)."""

import email
import hashlib
import json
import os
import sys
from email import policy


def unstuff(raw):
    lines = raw.split(b"\r\n")
    return b"\r\n".join(line[1:] if line.startswith(b".") else line for line in lines)


def addresses(header):
    if header is None:
        return []
    return [{"name": a.display_name, "address": a.addr_spec} for a in header.addresses]


def describe(message):
    parts = []
    defects = [type(d).__name__ for d in message.defects]
    for part in message.walk():
        defects += [type(d).__name__ for d in part.defects]
        entry = {"type": part.get_content_type()}
        if not part.is_multipart():
            payload = part.get_payload(decode=True) or b""
            entry["filename"] = part.get_filename()
            entry["sha256"] = hashlib.sha256(payload).hexdigest()
            entry["size"] = len(payload)
            if part.get_content_maintype() == "text" and part.get_param("charset"):
                entry["text"] = part.get_content().replace("\r\n", "\n")
        parts.append(entry)
    return {
        "subject": str(message["subject"] or ""),
        "from": addresses(message["from"]),
        "to": addresses(message["to"]),
        "parts": parts,
        "defects": defects,
    }


def main():
    folder, result = sys.argv[1], sys.argv[2]
    found = {}
    for name in sorted(os.listdir(folder)):
        if name.endswith(".eml"):
            with open(os.path.join(folder, name), "rb") as f:
                message = email.message_from_bytes(unstuff(f.read()), policy=policy.default)
            found[name] = describe(message)
    with open(result, "w", encoding="utf-8") as f:
        json.dump(found, f, ensure_ascii=False)


if __name__ == "__main__":
    main()
