#!/usr/bin/env python3
"""Reads delivered Markdown or HTML messages with independent readers and scores each next to
the same content built with Python's email package, for the HTML mail tests.

usage: check_html_mail.py RESULT.json MESSAGE_FILE...

For each message RESULT.json holds:
  structure  the tree of media types as Python's email (default policy) reads it
  compat32   the same tree under the compat32 policy
  plain, html  the two text parts (LF line ends)
  files      the other leaf parts: media type, disposition, Content-ID, file name, base64 of
             the bytes
  reformime  the MIME section numbers and media types maildrop's reformime finds
  mshow      the parts mblaze's mshow -t lists (media types)
  spam       the SpamAssassin rules on ours, on Python's twin (EmailMessage with set_content,
             add_alternative, add_related for inline images and add_attachment) and those on ours only; SpamAssassin runs
             once per message: in one mbox of several of these messages its verdicts did not
             stay with their messages
"""
import base64
import email
import email.policy
import json
import re
import subprocess
import sys

from check_delivered_messages import spam_rules_alone


def tree(part):
    if part.is_multipart():
        return "%s(%s)" % (part.get_content_type(),
                           ",".join(tree(p) for p in part.get_payload()))
    return part.get_content_type()


def texts_and_files(msg):
    plain = html = None
    files = []
    for part in msg.walk():
        if part.is_multipart():
            continue
        payload = part.get_payload(decode=True)
        kind = part.get_content_type()
        if kind in ("text/plain", "text/html") and part.get_filename() is None:
            text = payload.decode(part.get_content_charset()).replace("\r\n", "\n")
            if kind == "text/plain":
                plain = text
            else:
                html = text
            continue
        files.append({"type": kind, "disposition": part.get_content_disposition(),
                      "cid": (part.get("Content-ID") or "").strip().strip("<>"),
                      "filename": part.get_filename(),
                      "base64": base64.b64encode(payload).decode()})
    return plain, html, files


def twin(msg, plain, html, files):
    """The same content as Python's email package writes it."""
    out = email.message.EmailMessage()
    for name in ("From", "To", "Subject", "Date", "Message-ID", "MIME-Version"):
        if msg[name] is not None and name != "MIME-Version":
            out[name] = str(msg[name])
    out.set_content(plain)
    out.add_alternative(html, subtype="html")
    for f in files:
        if f["disposition"] == "inline":
            maintype, subtype = f["type"].split("/")
            out.get_payload()[1].add_related(base64.b64decode(f["base64"]), maintype=maintype,
                                             subtype=subtype, cid="<%s>" % f["cid"],
                                             disposition="inline", filename=f["filename"])
    for f in files:
        if f["disposition"] == "inline":
            continue
        maintype, subtype = f["type"].split("/")
        out.add_attachment(base64.b64decode(f["base64"]), maintype=maintype, subtype=subtype,
                           filename=f["filename"])
    return out.as_bytes(policy=email.policy.SMTP)


def reformime_sections(path):
    """"<section> <media type>" for every section maildrop's reformime -i finds."""
    with open(path, "rb") as source:
        output = subprocess.run(["reformime", "-i"], stdin=source, stdout=subprocess.PIPE,
                                check=True).stdout.decode("utf-8", "replace")
    sections = []
    for block in output.split("\n\n"):
        fields = dict(line.split(": ", 1) for line in block.splitlines() if ": " in line)
        if "section" in fields:
            sections.append("%s %s" % (fields["section"], fields["content-type"]))
    return sections


def mshow_types(path):
    """The media types mblaze's mshow -t lists, indented by depth as it prints them."""
    output = subprocess.run(["mshow", "-t", path], stdout=subprocess.PIPE,
                            check=True).stdout.decode("utf-8", "replace")
    return [line.split(": ", 1)[1].split(" ")[0] for line in output.splitlines()[1:]]


def main():
    result_path, paths = sys.argv[1], sys.argv[2:]
    results, ours, pythons = [], [], []
    for path in paths:
        raw = open(path, "rb").read()
        msg = email.message_from_bytes(raw, policy=email.policy.default)
        plain, html, files = texts_and_files(msg)
        compat = email.message_from_bytes(raw, policy=email.policy.compat32)
        results.append({
            "structure": tree(msg),
            "compat32": tree(compat),
            "compat32_texts": list(texts_and_files(compat)[:2]),
            "plain": plain, "html": html, "files": files,
            "reformime": reformime_sections(path),
            "mshow": mshow_types(path),
        })
        ours.append(raw)
        pythons.append(twin(msg, plain, html, files))
    # HTML_IMAGE_ONLY_<nn> is one rule in buckets of the HTML's word bytes, and SpamAssassin
    # counts those differently with an attachment next to the text (one bucket apart for the
    # same HTML): the family is compared, not the bucket.
    rules = [sorted({re.sub(r"^(HTML_IMAGE_ONLY)_\d+$", r"\1", r) for r in found})
             for found in spam_rules_alone(ours + pythons)]
    for i, result in enumerate(results):
        mine, theirs = rules[i], rules[len(results) + i]
        result["spam"] = {"ours": mine, "python": theirs,
                          "ours_only": [r for r in mine if r not in theirs]}
    with open(result_path, "w", encoding="utf-8") as out:
        json.dump(results, out, ensure_ascii=False)


if __name__ == "__main__":
    main()
