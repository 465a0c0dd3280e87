"""Reads delivered messages with independent readers and scores them next to the same content
written by Python's own email package, for the deliverability tests.

usage: check_delivered_messages.py RESULT.json MESSAGE_FILE...

For each message (in the order given) RESULT.json holds:
  default    what email.policy.default reads: from/to (name, address), subject, message_id,
             in_reply_to, the raw Subject (unfolded), the plain body (LF line ends), the
             attachments (file name, media type, base64 of the bytes) and every defect, as
             "<header or part>: <defect text>"
  compat32   the subject and the attachments (file name, base64) as email.policy.compat32 reads
             them
  reformime  the attachments as maildrop's reformime extracts them (file name, base64)
  mshow      the attachments as mblaze's mshow extracts them (file name, base64)
  spam       the SpamAssassin rules (local tests only) that fire on the message ("ours"), on the
             same content written by Python ("python"), and those on ours only ("ours_only")
SpamAssassin runs once for all messages (its start-up dominates), with HOME in a scratch folder.
"""
import base64
import email
import email.header
import email.policy
import email.utils
import json
import mailbox
import os
import re
import subprocess
import sys
import tempfile
from email.headerregistry import Address
from email.message import EmailMessage


def b64(data):
    return base64.b64encode(data or b"").decode("ascii")


def unfolded(value):
    return re.sub(r"\r?\n[ \t]", " ", str(value)) if value is not None else None


def mailboxes(header):
    if header is None:
        return []
    return [{"name": a.display_name, "address": a.addr_spec} for a in header.addresses]


def defects(message):
    found = []
    for index, part in enumerate(message.walk()):
        found += ["part %d: %s" % (index, d) for d in part.defects]
        for name, value in part.items():
            found += ["%s: %s" % (name, d) for d in getattr(value, "defects", ())]
    return found


def read_default(raw):
    message = email.message_from_bytes(raw, policy=email.policy.default)
    body = message.get_body(preferencelist=("plain",))
    return {
        "from": mailboxes(message["from"]),
        "to": mailboxes(message["to"]),
        "subject": str(message["subject"] or ""),
        "raw_subject": unfolded(email.message_from_bytes(raw)["subject"]),
        "message_id": str(message["message-id"] or ""),
        "message_ids": len(message.get_all("message-id") or []),
        "in_reply_to": message["in-reply-to"] is not None,
        "date": message["date"] is not None,
        "body": body.get_content().replace("\r\n", "\n") if body is not None else None,
        "attachments": [{"filename": p.get_filename(), "type": p.get_content_type(),
                         "base64": b64(p.get_payload(decode=True))}
                        for p in message.iter_attachments()],
        "defects": defects(message),
    }


def read_compat32(raw):
    message = email.message_from_bytes(raw, policy=email.policy.compat32)
    subject = message["subject"]
    attachments = []
    for part in message.walk():
        if part.is_multipart() or part.get_content_disposition() != "attachment":
            continue
        attachments.append({"filename": part.get_filename(),
                            "base64": b64(part.get_payload(decode=True))})
    return {
        "subject": str(email.header.make_header(email.header.decode_header(subject)))
        if subject is not None else "",
        "attachments": attachments,
    }


def run(arguments, data=None):
    return subprocess.run(arguments, input=data, stdout=subprocess.PIPE, check=True).stdout


def read_reformime(path, raw):
    attachments = []
    for section in run(["reformime", "-i"], raw).decode("utf-8", "replace").split("\n\n"):
        fields = dict(line.split(": ", 1) for line in section.splitlines() if ": " in line)
        if fields.get("content-disposition") != "attachment":
            continue
        name = fields.get("content-disposition-filename", fields.get("content-name"))
        data = run(["reformime", "-e", "-s", fields["section"]], raw)
        attachments.append({"filename": name, "base64": b64(data)})
    return attachments


def read_mshow(path):
    attachments = []
    listing = run(["mshow", "-t", path]).decode("utf-8", "replace")
    for line in listing.splitlines():
        found = re.match(r'\s*(\d+): \S+ size=\d+ name="(.*)"$', line)
        if found:
            data = run(["mshow", "-O", path, found.group(1)])
            attachments.append({"filename": found.group(2), "base64": b64(data)})
    return attachments


def python_twin(raw):
    """The same content (addresses, subject, date, body, attachments with their types) written
    by Python's email package."""
    ours = email.message_from_bytes(raw, policy=email.policy.default)
    twin = EmailMessage()
    for name in ("From", "To"):
        if ours[name] is not None:
            twin[name] = [Address(a.display_name, addr_spec=a.addr_spec)
                          for a in ours[name].addresses]
    if ours["subject"] is not None:
        twin["Subject"] = str(ours["subject"])
    twin["Date"] = ours["date"]
    domain = str(ours["message-id"]).rsplit("@", 1)[-1].rstrip(">")
    twin["Message-ID"] = email.utils.make_msgid(domain=domain)
    body = ours.get_body(preferencelist=("plain",))
    if body is not None:
        twin.set_content(body.get_content())
    for part in ours.iter_attachments():
        maintype, subtype = part.get_content_type().split("/")
        twin.add_attachment(part.get_payload(decode=True), maintype=maintype, subtype=subtype,
                            filename=part.get_filename())
    return twin.as_bytes(policy=email.policy.SMTP)


def spam_rules(messages):
    """The rules that fire on each of AMessages (raw bytes), from one SpamAssassin run."""
    with tempfile.TemporaryDirectory() as home:
        path = os.path.join(home, "in.mbox")
        with open(path, "wb") as out:
            for raw in messages:
                out.write(b"From corvelle@example.org Mon Jan  1 00:00:00 2024\n")
                text = raw.replace(b"\r\n", b"\n")
                out.write(re.sub(rb"(?m)^(>*From )", rb">\1", text))
                out.write(b"\n")
        environment = dict(os.environ, HOME=home)
        with open(path, "rb") as source:
            output = subprocess.run(["spamassassin", "-L", "-t", "--mbox"], stdin=source,
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                    env=environment, check=True).stdout
        scored = os.path.join(home, "out.mbox")
        with open(scored, "wb") as out:
            out.write(output)
        rules = []
        for message in mailbox.mbox(scored):
            # The list of rules is folded after its commas: the blanks after them go first, or
            # the rules after a fold would be lost.
            status = re.sub(r",\s+", ",", unfolded(message["X-Spam-Status"]) or "")
            found = re.search(r"tests=(\S*)", status)
            names = found.group(1).split(",") if found else []
            rules.append(sorted(n for n in names if n and n != "none"))
        return rules


def spam_rules_alone(messages):
    """The rules of each of MESSAGES, each from a SpamAssassin run of its own. Slower than one
    run of all, but the one run fires some rules (TVD_SPACE_RATIO) on one message or another at
    random, so a difference it shows is looked at again this way."""
    return [spam_rules([raw])[0] for raw in messages]


def main():
    result_path, paths = sys.argv[1], sys.argv[2:]
    raws = []
    for path in paths:
        with open(path, "rb") as source:
            raws.append(source.read())
    twins = [python_twin(raw) for raw in raws]
    rules = spam_rules(raws + twins)
    results = []
    for index, (path, raw) in enumerate(zip(paths, raws)):
        ours, python = rules[index], rules[len(raws) + index]
        if set(ours) - set(python):
            ours, python = spam_rules_alone([raw, twins[index]])
        results.append({
            "default": read_default(raw),
            "compat32": read_compat32(raw),
            "reformime": read_reformime(path, raw),
            "mshow": read_mshow(path),
            "spam": {"ours": ours, "python": python,
                     "ours_only": sorted(set(ours) - set(python))},
        })
    with open(result_path, "w", encoding="utf-8") as out:
        json.dump(results, out, ensure_ascii=False)


if __name__ == "__main__":
    main()
