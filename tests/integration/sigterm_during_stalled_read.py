"""The real program sent SIGTERM while a delivery waits for an attachment on a file system that
does not answer (blocking_fs.py over FUSE, standing in for a hard NFS mount whose server went
away), driven through AT-SPI: Start is pressed, and once the read of the attachment waits a
subject is typed (the window answers meanwhile) and the program gets SIGTERM at once. It must
exit within 5 s with that subject in its settings file (the autosave's 2 s have not passed:
closing wrote it).

Usage: sigterm_during_stalled_read.py PROGRAM (inside a D-Bus session with an accessibility bus
and a display; see run_under_atspi.sh). Exit status 77 (a skip for CTest) where FUSE cannot be
mounted: no /dev/fuse, or no right to mount (a container)."""
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import pyatspi

from atspi_driver import application, press, type_text, wait_for

HERE = os.path.dirname(os.path.abspath(__file__))
SKIP = 77
CANNOT_MOUNT_HERE = 3
EXIT_BOUND = 5.0
SUBJECT = "Typed while the share stalled"


def settings_path():
    return os.path.join(os.environ["XDG_DATA_HOME"], "corvellesettings.ini")


def write_settings(port, attachment):
    lines = ["[eMail]", "sender=sender@example.org", "subject=The report", "bodyCount=1",
             "body0=Attached.", "attachmentCount=1", "attachment0=" + attachment, "recipientCount=2",
             "recipient0=first@example.org", "recipient1=second@example.org",
             "sendIntervalSec=1", "[settings]", "use_mapi=0", "use_smtp=1",
             "smtp_host=127.0.0.1", "smtp_port=%d" % port, "smtp_explicit_tls=0"]
    with open(settings_path(), "w") as out:
        out.write("\n".join(lines) + "\n")


class Lines:
    """What a process prints, line by line, with a time limit (no buffering in between)."""

    def __init__(self, stream):
        self.fd = stream.fileno()
        self.pending = b""

    def next(self, seconds):
        """The next line, or "" after SECONDS or at the end of the output."""
        deadline = time.monotonic() + seconds
        while b"\n" not in self.pending:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.fd], [], [], left)[0]:
                return ""
            chunk = os.read(self.fd, 4096)
            if not chunk:
                return ""
            self.pending += chunk
        line, self.pending = self.pending.split(b"\n", 1)
        return line.decode()

    def wait_for(self, wanted, seconds, what):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            line = self.next(deadline - time.monotonic())
            if line == wanted:
                return
            if not line:
                break
        raise SystemExit("gave up waiting for " + what)


def mount(mountpoint):
    """The blocking file system's process once it is mounted; None where it cannot be here."""
    share = subprocess.Popen(["/usr/bin/python3", os.path.join(HERE, "blocking_fs.py"),
                              mountpoint], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    share.lines = Lines(share.stdout)
    if share.lines.next(20) == "mounted":
        return share
    share.kill()
    status = share.wait()
    reason = share.stderr.read().decode().strip()
    if status == CANNOT_MOUNT_HERE:
        print("skipped: FUSE cannot be mounted here: " + reason)
        return None
    raise SystemExit("blocking_fs.py did not mount: " + reason)


def unmount(share, mountpoint):
    # Detached first, then the server ended: every call still waiting then ends with an error.
    subprocess.call(["/usr/bin/python3", os.path.join(HERE, "blocking_fs.py"), "--unmount",
                     mountpoint])
    share.kill()
    share.wait()


def main():
    program = sys.argv[1]
    work = tempfile.mkdtemp()
    mountpoint = os.path.join(work, "share")
    os.mkdir(mountpoint)
    share = server = None
    try:
        share = mount(mountpoint)
        if share is None:
            return SKIP
        attachment = mountpoint + "/reads/attachment.pdf"
        server = subprocess.Popen(
            ["/usr/bin/python3", os.path.join(HERE, "smtp_test_server.py"), "--record",
             os.path.join(work, "record.txt"), "--messages", work], stdout=subprocess.PIPE,
            text=True)
        write_settings(int(server.stdout.readline()), attachment)

        process = subprocess.Popen([program])
        app = wait_for(lambda: application(process.pid), 30, "the window on the bus")
        press(app, pyatspi.ROLE_PAGE_TAB, "Send")
        wait_for(lambda: press(app, pyatspi.ROLE_PUSH_BUTTON, "Start"), 10, "the Start button")
        wait_for(lambda: press(app, pyatspi.ROLE_PUSH_BUTTON, "Yes"), 10,
                 "the question before the run")
        share.lines.wait_for("blocked read /reads/attachment.pdf", 30,
                             "the read of the attachment to wait")
        press(app, pyatspi.ROLE_PAGE_TAB, "eMail")
        type_text(app, "Subject", SUBJECT)

        signalled = time.monotonic()
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
            raise SystemExit("still running 30 s after SIGTERM")
        took = time.monotonic() - signalled
        if took > EXIT_BOUND:
            raise SystemExit("exited %.1f s after SIGTERM (more than %.0f s)" % (took, EXIT_BOUND))
        with open(settings_path(), encoding="utf-8") as source:
            if "subject=" + SUBJECT + "\n" not in source.read():
                raise SystemExit("the settings file lacks the subject typed before SIGTERM")
        print("exited %.1f s after SIGTERM with its settings written" % took)
        return 0
    finally:
        if server is not None:
            server.terminate()
            server.wait()
        if share is not None:
            unmount(share, mountpoint)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
