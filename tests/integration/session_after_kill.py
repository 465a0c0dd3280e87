"""The real program killed twice with SIGKILL and started again, driven through AT-SPI.

1. A fresh profile: the subject, the sender, five recipients and the SMTP route are typed into
   the window; 3 s later the program is killed. The settings file holds all of it, and the next
   start shows it again.
2. That window starts the run (delay 3 s, as the profile says) and is killed in the wait after
   two recipients. The settings file is then removed, so the next start is back at its defaults
   (the system's mail program); Yes to the resume question must deliver the three others over the
   SMTP route the run recorded, and the window must show that route.

Usage: session_after_kill.py PROGRAM (inside a D-Bus session with an accessibility bus and a
display; see run_under_atspi.sh)."""
import glob
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import pyatspi

from atspi_driver import (application, checked, find, press, read_text, type_text, wait_for,
                          walk)

HERE = os.path.dirname(os.path.abspath(__file__))
RECIPIENTS = ["r%d@example.org" % i for i in range(1, 6)]
SUBJECT = "Kept after a kill"


def settings_path():
    return os.path.join(os.environ["XDG_DATA_HOME"], "corvellesettings.ini")


def read_settings():
    values = {}
    with open(settings_path(), encoding="utf-8") as source:
        for line in source:
            if "=" in line:
                key, value = line.rstrip("\n").split("=", 1)
                values[key] = value
    return values


def start(program):
    process = subprocess.Popen([program])
    app = wait_for(lambda: application(process.pid), 30, "the window on the bus")
    return process, app


def kill(process):
    process.send_signal(signal.SIGKILL)
    process.wait()


def listed(app, name):
    for role in (pyatspi.ROLE_LIST, pyatspi.ROLE_LIST_BOX):
        node = find(app, role, name)
        if node is not None:
            return node.childCount
    # A list with columns is a table: its rows, without the header's cells.
    for role in (pyatspi.ROLE_TREE, pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_TABLE):
        node = find(app, role, name)
        if node is not None:
            return node.queryTable().nRows
    return -1


def compose(app, port):
    press(app, pyatspi.ROLE_PAGE_TAB, "eMail")
    type_text(app, "Sender", "sender@example.org")
    type_text(app, "Subject", SUBJECT)
    press(app, pyatspi.ROLE_PAGE_TAB, "Recipients")
    for count, recipient in enumerate(RECIPIENTS, 1):
        type_text(app, "Recipient", recipient)
        # A press is carried out by the program's event loop: the next entry waits for it.
        press(app, pyatspi.ROLE_PUSH_BUTTON, "Add")
        wait_for(lambda: listed(app, "Recipients") == count, 10, "the entry in the list")
    press(app, pyatspi.ROLE_PAGE_TAB, "Settings")
    press(app, pyatspi.ROLE_RADIO_BUTTON, "Use SMTP")
    type_text(app, "Host", "127.0.0.1")
    type_text(app, "Port", str(port))
    if checked(app, pyatspi.ROLE_CHECK_BOX, "Explicit TLS"):
        press(app, pyatspi.ROLE_CHECK_BOX, "Explicit TLS")


def expect_composed(values, port):
    expected = {"subject": SUBJECT, "sender": "sender@example.org", "recipientCount": "5",
                "use_smtp": "1", "smtp_host": "127.0.0.1", "smtp_port": str(port),
                "smtp_explicit_tls": "0"}
    wrong = {k: values.get(k) for k, v in expected.items() if values.get(k) != v}
    recipients = sorted(values.get("recipient%d" % i, "") for i in range(5))
    if wrong or recipients != RECIPIENTS:
        raise SystemExit("the settings file lost what was typed: %s %s" % (wrong, recipients))


def main():
    program = sys.argv[1]
    work = tempfile.mkdtemp()
    server = None
    try:
        record = os.path.join(work, "record.txt")
        server = subprocess.Popen(
            ["/usr/bin/python3", os.path.join(HERE, "smtp_test_server.py"), "--record", record,
             "--messages", work], stdout=subprocess.PIPE, text=True)
        port = int(server.stdout.readline())
        stored = lambda: len(glob.glob(os.path.join(work, "message-*.eml")))
        with open(settings_path(), "w") as out:
            out.write("[eMail]\nsendIntervalSec=3\n")

        # 1. Typed, then killed: nothing is lost.
        first, app = start(program)
        compose(app, port)
        time.sleep(3)
        kill(first)
        expect_composed(read_settings(), port)
        second, app = start(program)
        press(app, pyatspi.ROLE_PAGE_TAB, "eMail")
        if read_text(app, "Subject") != SUBJECT:
            raise SystemExit("the subject is not back: %r" % read_text(app, "Subject"))
        press(app, pyatspi.ROLE_PAGE_TAB, "Settings")
        if read_text(app, "Host") != "127.0.0.1" or not checked(
                app, pyatspi.ROLE_RADIO_BUTTON, "Use SMTP"):
            raise SystemExit("the SMTP route is not back")

        # 2. Killed during the run; the next start has no settings left.
        press(app, pyatspi.ROLE_PAGE_TAB, "Send")
        wait_for(lambda: press(app, pyatspi.ROLE_PUSH_BUTTON, "Start"), 10, "the Start button")
        wait_for(lambda: press(app, pyatspi.ROLE_PUSH_BUTTON, "Yes"), 10,
                 "the question before the run")
        wait_for(lambda: stored() >= 2, 60, "two messages")
        time.sleep(1)  # into the three-second wait after the second delivery
        kill(second)
        if stored() != 2:
            raise SystemExit("%d messages before the kill instead of 2" % stored())
        os.remove(settings_path())

        third, app = start(program)
        question = "was interrupted after 2 of 5 recipients. Resume it?"
        wait_for(lambda: any(question in (node.name or "") for node in walk(app)), 30,
                 "the resume question")
        if not press(app, pyatspi.ROLE_PUSH_BUTTON, "Yes"):
            raise SystemExit("the question has no Yes button")
        wait_for(lambda: stored() >= 5, 60, "five messages")
        press(app, pyatspi.ROLE_PAGE_TAB, "Settings")
        shown = (read_text(app, "Host"), read_text(app, "Port"),
                 checked(app, pyatspi.ROLE_RADIO_BUTTON, "Use SMTP"))
        time.sleep(0.5)
        third.send_signal(signal.SIGTERM)
        third.wait(timeout=30)
        if shown != ("127.0.0.1", str(port), True):
            raise SystemExit("the window does not show the recorded route: %s" % (shown,))

        rcpts = [line.split(":", 1)[1].strip("<> \n") for line in open(record)
                 if line.startswith("RCPT TO:")]
        if sorted(rcpts) != RECIPIENTS or stored() != 5:
            raise SystemExit("received %s in %d messages" % (rcpts, stored()))
        print("what was typed survived the kill, and the resumed run took its recorded route")
        return 0
    finally:
        if server is not None:
            server.terminate()
            server.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
