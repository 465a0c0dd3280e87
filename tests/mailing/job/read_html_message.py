#!/usr/bin/env python3
"""Reads one message file with Python's email package, under the default and the compat32
policies, and prints what both found as JSON: the tree of media types, the plain and HTML text,
and for every other leaf part its Content-ID, disposition, file name and SHA-256. Exits with 1
when the two policies disagree or a cid: reference names no part."""
import email
import email.policy
import hashlib
import json
import re
import sys


def tree(part):
    if part.is_multipart():
        return "%s(%s)" % (part.get_content_type(),
                           ",".join(tree(p) for p in part.get_payload()))
    return part.get_content_type()


def describe(raw, policy):
    msg = email.message_from_bytes(raw, policy=policy)
    found = {"structure": tree(msg), "subject": str(msg["subject"]), "plain": None,
             "html": None, "files": [], "longest_line": max(len(l) for l in raw.split(b"\r\n"))}
    for part in msg.walk():
        if part.is_multipart():
            continue
        kind = part.get_content_type()
        payload = part.get_payload(decode=True)
        if kind in ("text/plain", "text/html") and part.get_filename() is None:
            text = payload.decode(part.get_content_charset() or "ascii").replace("\r\n", "\n")
            found["plain" if kind == "text/plain" else "html"] = text
            continue
        found["files"].append({
            "type": kind,
            "cid": (part.get("Content-ID") or "").strip("<>"),
            "disposition": part.get_content_disposition(),
            "filename": part.get_filename(),
            "sha256": hashlib.sha256(payload).hexdigest(),
        })
    return found


raw = open(sys.argv[1], "rb").read()
default = describe(raw, email.policy.default)
compat = describe(raw, email.policy.compat32)
compat["subject"] = default["subject"]  # compat32 leaves encoded words as they are
if default != compat:
    print(json.dumps({"default": default, "compat32": compat}), file=sys.stderr)
    sys.exit(1)
cids = {f["cid"] for f in default["files"] if f["cid"]}
for cid in re.findall(r'src="cid:([^"]+)"', default["html"] or ""):
    if cid not in cids:
        print("cid:%s names no part" % cid, file=sys.stderr)
        sys.exit(1)
print(json.dumps(default))
