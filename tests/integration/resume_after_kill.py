"""The real program killed in the middle of a run and started again, driven through AT-SPI as a
user's assistive tool would drive it: Start is pressed, the program is killed with SIGKILL in the
wait after two of five recipients, started again, and the resume question answered Yes. The SMTP
server must then have received each of the five recipients exactly once.

Usage: resume_after_kill.py PROGRAM (inside a D-Bus session with an accessibility bus and a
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

from atspi_driver import application, press, wait_for, walk

HERE = os.path.dirname(os.path.abspath(__file__))
RECIPIENTS = ["r%d@example.org" % i for i in range(1, 6)]


def write_settings(home, port):
    lines = ["[eMail]", "sender=sender@example.org", "subject=Resumed after a kill",
             "bodyCount=1", "body0=Hello.", "recipientCount=%d" % len(RECIPIENTS)]
    lines += ["recipient%d=%s" % (i, r) for i, r in enumerate(RECIPIENTS)]
    lines += ["sendIntervalSec=3", "[settings]", "use_mapi=0", "use_smtp=1",
              "smtp_host=127.0.0.1", "smtp_port=%d" % port, "smtp_explicit_tls=0"]
    with open(os.path.join(home, "corvellesettings.ini"), "w") as out:
        out.write("\n".join(lines) + "\n")


def main():
    program = sys.argv[1]
    work = tempfile.mkdtemp()
    record = os.path.join(work, "record.txt")
    server = subprocess.Popen(
        ["/usr/bin/python3", os.path.join(HERE, "smtp_test_server.py"), "--record", record,
         "--messages", work], stdout=subprocess.PIPE, text=True)
    try:
        port = int(server.stdout.readline())
        write_settings(os.environ["XDG_DATA_HOME"], port)
        stored = lambda: len(glob.glob(os.path.join(work, "message-*.eml")))

        first = subprocess.Popen([program])
        app = wait_for(lambda: application(first.pid), 30, "the window on the bus")
        press(app, pyatspi.ROLE_PAGE_TAB, "Send")
        wait_for(lambda: press(app, pyatspi.ROLE_PUSH_BUTTON, "Start"), 10, "the Start button")
        wait_for(lambda: press(app, pyatspi.ROLE_PUSH_BUTTON, "Yes"), 10,
                 "the question before the run")
        wait_for(lambda: stored() >= 2, 60, "two messages")
        time.sleep(1)  # into the three-second wait after the second delivery
        first.send_signal(signal.SIGKILL)
        first.wait()
        if stored() != 2:
            raise SystemExit("%d messages before the kill instead of 2" % stored())

        second = subprocess.Popen([program])
        app = wait_for(lambda: application(second.pid), 30, "the window on the bus")
        question = "was interrupted after 2 of 5 recipients. Resume it?"
        wait_for(lambda: any(question in (node.name or "") for node in walk(app)), 30,
                 "the resume question")
        if not press(app, pyatspi.ROLE_PUSH_BUTTON, "Yes"):
            raise SystemExit("the question has no Yes button")
        wait_for(lambda: stored() >= 5, 60, "five messages")
        time.sleep(0.5)
        second.send_signal(signal.SIGTERM)
        second.wait(timeout=30)

        rcpts = [line.split(":", 1)[1].strip("<> \n") for line in open(record)
                 if line.startswith("RCPT TO:")]
        if sorted(rcpts) != RECIPIENTS or stored() != 5:
            raise SystemExit("received %s in %d messages" % (rcpts, stored()))
        print("each of the five recipients received the message exactly once")
        return 0
    finally:
        server.terminate()
        server.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
