"""A FUSE file system that stops answering, as a hard network mount does whose server went away.

Usage: blocking_fs.py MOUNTPOINT, blocking_fs.py --unmount MOUNTPOINT

Files (each stalling file in a folder of its own: the kernel serialises the lookups in one
folder, so a stalled lookup would stall its neighbours too):
  reads/attachment.pdf  a regular file of 64 KiB: looking at it answers, every read of it never
                        does
  looks/attachment.pdf  looking at it (stat, lookup) never answers
  release               looking at it makes every call answer again, those waiting included
                        (after that reads/attachment.pdf reads as 64 KiB of "x" and
                        looks/attachment.pdf is a regular file of 5 bytes of "x")

It runs in the foreground and prints one line per event on standard output: "mounted" once the
file system is mounted, "blocked <call> <path>" when a call begins to wait. It leaves nothing
behind: when its parent process ends it unmounts (lazily) and exits; "--unmount" unmounts
lazily, for the tests' own clean-up. It ignores SIGTERM, SIGHUP and SIGINT (see main); SIGKILL
ends it, and every waiting call with it, but leaves the mount point to be unmounted. Exit status
3 (with the reason on standard error) when the file system cannot be mounted here (no
/dev/fuse, no permission), 2 when the Python FUSE binding (Debian's python3-fuse) is missing.
"""
import ctypes
import errno
import os
import shutil
import signal
import stat
import subprocess
import sys
import threading
import time

try:
    import fuse
except ImportError as error:
    sys.stderr.write("blocking_fs.py: %s (the package python3-fuse)\n" % error)
    sys.exit(2)

fuse.fuse_python_api = (0, 2)

READS_BLOCK = "/reads/attachment.pdf"
LOOKS_BLOCK = "/looks/attachment.pdf"
FOLDERS = ("/", "/reads", "/looks")
RELEASE = "/release"
SIZE = 65536
released = threading.Event()
mounted = threading.Event()


def say(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


# The FUSE library's own: whether the caller of the call this thread serves has been interrupted.
fuse_interrupted = ctypes.CDLL("libfuse.so.2").fuse_interrupted


def wait_for_release(call, path):
    """Waits as a hard network mount does: without end, except that a caller interrupted by a
    signal gets EINTR (and, unless the signal ends it, asks again). A file system that ignored the
    interruption would make its caller unkillable (the kernel waits for the answer of a call it
    has passed on), which a hard NFS mount is not."""
    if released.is_set():
        return 0
    say("blocked %s %s" % (call, path))
    while not released.wait(0.05):
        if fuse_interrupted():
            return -errno.EINTR
    return 0


def regular(size):
    st = fuse.Stat()
    st.st_mode = stat.S_IFREG | 0o644
    st.st_nlink = 1
    st.st_size = size
    st.st_mtime = st.st_atime = st.st_ctime = int(time.time())
    return st


class BlockingFs(fuse.Fuse):
    def getattr(self, path):
        if path in FOLDERS:
            st = fuse.Stat()
            st.st_mode = stat.S_IFDIR | 0o755
            st.st_nlink = 2
            return st
        if path == RELEASE:
            released.set()
            return -errno.ENOENT
        if path == READS_BLOCK:
            return regular(SIZE)
        if path == LOOKS_BLOCK:
            return wait_for_release("look", path) or regular(5)
        return -errno.ENOENT

    def readdir(self, path, offset):
        names = ["reads", "looks"] if path == "/" else ["attachment.pdf"]
        for name in [".", ".."] + names:
            yield fuse.Direntry(name)

    def open(self, path, flags):
        if path not in (READS_BLOCK, LOOKS_BLOCK):
            return -errno.ENOENT
        if flags & os.O_ACCMODE != os.O_RDONLY:
            return -errno.EACCES
        return 0

    def read(self, path, size, offset):
        interrupted = wait_for_release("read", path)
        if interrupted:
            return interrupted
        total = SIZE if path == READS_BLOCK else 5
        return b"x" * max(0, min(size, total - offset))

    def fsinit(self):
        mounted.set()
        say("mounted")


def unmount_lazily(mountpoint):
    """fusermount of FUSE 2 (package fuse), else fusermount3 (fuse3, which stands in for it)."""
    tool = shutil.which("fusermount") or shutil.which("fusermount3") or "fusermount"
    subprocess.call([tool, "-u", "-z", mountpoint], stderr=subprocess.DEVNULL)


def unmount_when_orphaned(mountpoint, parent):
    """The test that started this file system may die without a word: do not outlive it."""
    while os.getppid() == parent:
        time.sleep(0.2)
    unmount_lazily(mountpoint)
    os._exit(0)


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--unmount":
        unmount_lazily(sys.argv[2])
        return 0
    if len(sys.argv) != 2:
        sys.stderr.write("usage: blocking_fs.py [--unmount] MOUNTPOINT\n")
        return 64
    mountpoint = sys.argv[1]
    if not os.path.exists("/dev/fuse"):
        sys.stderr.write("blocking_fs.py: /dev/fuse is missing\n")
        return 3
    # The FUSE library takes a termination signal left at its default for a request to end the
    # service loop, which then waits for the calls still waiting and serves nothing more (not
    # even the kernel's word that a caller was interrupted): every caller would hang. A signal
    # sent to the whole process group (a test's time limit) is left to the test process, whose
    # end the watchdog sees.
    for number in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
        signal.signal(number, signal.SIG_IGN)
    watchdog = threading.Thread(target=unmount_when_orphaned, args=(mountpoint, os.getppid()),
                                daemon=True)
    watchdog.start()
    server = BlockingFs()
    server.parse([mountpoint, "-f"], errex=64)
    server.multithreaded = True
    try:
        server.main()
    except fuse.FuseError as error:
        sys.stderr.write("blocking_fs.py: cannot mount: %s\n" % error)
        return 3
    return 0 if mounted.is_set() else 3


if __name__ == "__main__":
    sys.exit(main())
