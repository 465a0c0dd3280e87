"""Reads delivered messages as a receiver does, for the Reply-To and unsubscribe tests.

check_list_headers.py RESULT.json WITH... -- WITHOUT...

For each message of WITH: its "List-Unsubscribe", "List-Unsubscribe-Post" and "Reply-To" as
Python's email package (default policy) reads them, the raw lines of the first header (to see the
folding), and the body. "added_rules": the SpamAssassin rules (local tests) that fire on any
message of WITH and on none of WITHOUT (the same mailing without the fields).
"""

import email
import email.policy
import json
import sys

from check_delivered_messages import spam_rules, spam_rules_alone


def raw_header_lines(raw, name):
    head = raw.split(b"\r\n\r\n", 1)[0].decode("ascii", "replace").split("\r\n")
    lines, inside = [], False
    for line in head:
        if line[:1] in (" ", "\t") and inside:
            lines.append(line)
            continue
        inside = line.lower().startswith(name.lower() + ":")
        if inside:
            lines.append(line)
    return lines


def main():
    result_path, rest = sys.argv[1], sys.argv[2:]
    split = rest.index("--")
    with_paths, without_paths = rest[:split], rest[split + 1:]
    raws = [open(path, "rb").read() for path in with_paths + without_paths]
    rules = spam_rules(raws)
    with_rules = set().union(*rules[:len(with_paths)])
    without_rules = set().union(*rules[len(with_paths):])
    if with_rules - without_rules:
        rules = spam_rules_alone(raws)
        with_rules = set().union(*rules[:len(with_paths)])
        without_rules = set().union(*rules[len(with_paths):])
    messages = []
    for raw in raws[:len(with_paths)]:
        message = email.message_from_bytes(raw, policy=email.policy.default)
        messages.append({
            "to": str(message["To"]),
            "list_unsubscribe": str(message["List-Unsubscribe"] or ""),
            "list_unsubscribe_post": str(message["List-Unsubscribe-Post"] or ""),
            "reply_to": str(message["Reply-To"] or ""),
            "raw_list_unsubscribe": raw_header_lines(raw, "List-Unsubscribe"),
            "body": message.get_body().get_content(),
        })
    with open(result_path, "w", encoding="utf-8") as out:
        json.dump({"messages": messages, "added_rules": sorted(with_rules - without_rules)},
                  out, ensure_ascii=False)


if __name__ == "__main__":
    main()
