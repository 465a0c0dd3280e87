"""Side-by-side benchmarks of Corvelle and peer tools on this machine, loopback only.

Run by bench/compare, which installs the peers and builds the programs first:

    compare.py --build BUILD_DIR --helpers HELPER_DIR [--rounds N] [--cases 1,2,3,4,5,6,7,8]
               [--count N] [--attachment-mb N] [--mail-program-mb N]

Cases (each tool runs once per round, tools in turn, medians over the rounds):
 1. N deliveries of a short message, STARTTLS and AUTH LOGIN, to the benchmark's SMTP sink:
    corvelle-deliver --count N (one connection for up to 100 messages, and with --no-reuse one
    each), a Python smtplib loop, N runs of msmtp, N runs of curl (one connection each). Every
    tool verifies the server against a test authority made at run time.
 2. One message with a large binary attachment over a plain connection to the sink:
    corvelle-deliver, Python email + smtplib, curl -F, swaks --attach; with the machine's floor
    (base64 into lines in memory + pushing that many bytes through the sink).
 3. The window with 100,000 recipients: corvelle-bench-window's steps, and the real program
    started with such settings until its window is mapped (on Xvfb), and closed (settings saved).
 4. The window's processor time while a run waits between two sends (corvelle-bench-wait).
 5. N deliveries of a short message with STARTTLS, one connection each, to a real Postfix 3.7:
    corvelle-deliver --count N against the Python smtplib loop. Postfix comes from Debian's
    package, unpacked with dpkg-deb -x into the bench's folder and started from there with a
    configuration of its own (the system's mail program stays as it is); it accepts mail from
    loopback and discards it after queueing. Needs root (Postfix's master starts as root and
    runs its daemons as the user "postfix", made with the group "postdrop" when missing).
 6. The system mail route with a 2 GB sparse attachment into a mail program that discards its
    input (corvelle-bench-mailprogram): time and peak memory.
 7. The real program with settings that hold 1,000,000 recipients, as in case 3: until its
    window is mapped, and from SIGTERM until it has saved and exited; peak memory.
 8. 20 deliveries over a link with a 50 ms round trip (two network namespaces joined through
    Debian's vde2 wirefilter, Link), STARTTLS and a login, to an aiosmtpd sink that offers
    PIPELINING and records when each piece of input arrived (recording_sink.py): corvelle-deliver
    --count 20 with and without reuse, Python smtplib with a connection per message and with one
    for all, 20 runs of msmtp; round trips per message from the sink's record
    (count_round_trips) and wall time per message. Needs root; left out with a note without.

CPU is user + system time of the tool's processes (wait4), peak memory their largest resident
set. Everything is written under one temporary folder, removed at the end.
"""
import argparse
import datetime
import json
import os
import random
import re
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
HERE = os.path.join(SOURCE, "bench", "compare.d")
PYTHON = "/usr/bin/python3"
USER, PASSWORD = "bench", "bench-Secret-42"
SENDER, RECIPIENT = "sender@example.org", "rcpt@example.org"
RECIPIENTS_AT_SCALE = 100000
RECIPIENTS_AT_LARGE_SCALE = 1000000
SYSTEM_BUNDLE = "/etc/ssl/certs/ca-certificates.crt"
LINK_MESSAGES = 20
LINK_DELAY_MS = 25  # each way: a 50 ms round trip


class Failure(Exception):
    pass


# ---------------------------------------------------------------------------------------------
# Measuring


class Sample:
    def __init__(self, wall, cpu, rss_kb, extra=None):
        self.wall, self.cpu, self.rss_kb = wall, cpu, rss_kb
        self.extra = extra or {}


def spawn(argv, env, stdin_path, log_path):
    actions = [(os.POSIX_SPAWN_OPEN, 0, stdin_path or os.devnull, os.O_RDONLY, 0),
               (os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0),
               (os.POSIX_SPAWN_OPEN, 2, log_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)]
    return os.posix_spawnp(argv[0], argv, env, file_actions=actions)


def run_sequence(commands, env, log_path, stdin_path=None, expect_success=True):
    """Runs the commands one after the other. Wall time from the first start to the last end;
    CPU summed over the processes; peak memory the largest of them."""
    cpu, rss = 0.0, 0
    start = time.perf_counter()
    for argv in commands:
        pid = spawn(argv, env, stdin_path, log_path)
        _, status, usage = os.wait4(pid, 0)
        cpu += usage.ru_utime + usage.ru_stime
        rss = max(rss, usage.ru_maxrss)
        ok = os.waitstatus_to_exitcode(status) == 0
        if ok != expect_success:
            with open(log_path, errors="replace") as log:
                detail = log.read()[-2000:]
            raise Failure("%s %s\n%s" % (" ".join(argv[:3]),
                                         "failed" if expect_success else "succeeded", detail))
    return Sample(time.perf_counter() - start, cpu, rss)


def median(values):
    return statistics.median(values) if values else float("nan")


# ---------------------------------------------------------------------------------------------
# Servers


class Sink:
    """The benchmark's SMTP sink (smtp_sink.c): one connection at a time, data discarded."""

    def __init__(self, program, options=()):
        self.process = subprocess.Popen([program, *options], stdout=subprocess.PIPE, text=True)
        self.port = int(self.process.stdout.readline())

    def stats(self):
        with socket.create_connection(("127.0.0.1", self.port), timeout=10) as s:
            reader = s.makefile("rb")
            reader.readline()
            s.sendall(b"XSTAT\r\nQUIT\r\n")
            fields = reader.readline().split()
        return int(fields[1]), int(fields[2])

    def cpu(self):
        with open("/proc/%d/stat" % self.process.pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def stop(self):
        self.process.send_signal(signal.SIGTERM)
        self.process.communicate(timeout=30)


class Unavailable(Exception):
    pass


class Postfix:
    """A real Postfix from Debian's package, unpacked into a folder of its own (which its
    daemons, running as the user "postfix", can enter) and started from there."""

    def __init__(self, pki):
        if os.geteuid() != 0:
            raise Unavailable("Postfix's master must be started as root")
        folder = self.folder = tempfile.mkdtemp(prefix="corvelle-postfix-")
        os.chmod(folder, 0o755)
        for name in ("localhost.pem", "localhost.key"):
            shutil.copy(os.path.join(pki, name), folder)
        if subprocess.run(["apt-get", "download", "postfix"], cwd=folder,
                          capture_output=True).returncode != 0:
            raise Unavailable("apt-get download postfix failed")
        package = [n for n in os.listdir(folder) if n.endswith(".deb")][0]
        self.root = os.path.join(folder, "root")
        subprocess.run(["dpkg-deb", "-x", os.path.join(folder, package), self.root], check=True)
        self.version = package.split("_")[1]
        if subprocess.run(["getent", "group", "postdrop"], capture_output=True).returncode != 0:
            subprocess.run(["groupadd", "--system", "postdrop"], check=True)
        # As the package's installation leaves them; else Postfix warns at every start.
        for name in ("postqueue", "postdrop"):
            program = os.path.join(self.root, "usr", "sbin", name)
            shutil.chown(program, "root", "postdrop")
            os.chmod(program, 0o2555)
        if subprocess.run(["id", "postfix"], capture_output=True).returncode != 0:
            subprocess.run(["useradd", "--system", "--user-group", "--no-create-home",
                            "--home-dir", "/nonexistent", "--shell", "/usr/sbin/nologin",
                            "postfix"], check=True)
        self.port = free_port()
        self.conf = os.path.join(folder, "conf")
        for name in ("conf", "queue", "data"):
            os.makedirs(os.path.join(folder, name), exist_ok=True)
        shutil.chown(os.path.join(folder, "data"), "postfix")
        libraries = os.path.join(self.root, "usr", "lib", "postfix")
        with open(os.path.join(self.conf, "main.cf"), "w") as f:
            f.write(POSTFIX_MAIN_CF % {"folder": folder, "root": self.root, "lib": libraries})
        with open(os.path.join(self.conf, "master.cf"), "w") as f:
            f.write(POSTFIX_MASTER_CF % self.port)
        self.env = dict(os.environ, LD_LIBRARY_PATH=libraries)
        self.log = open(os.path.join(folder, "postfix.log"), "w")
        # The daemons' log, written by postlogd as the user postfix.
        self.maillog = os.path.join(folder, "maillog")
        open(self.maillog, "w").close()
        shutil.chown(self.maillog, "postfix")
        self.command("start")
        wait_for_banner(self.port)

    def command(self, action):
        subprocess.run([os.path.join(self.root, "usr", "sbin", "postfix"), "-c", self.conf,
                        action], env=self.env, stdout=self.log, stderr=subprocess.STDOUT,
                       check=True)

    def log_text(self):
        """What the postfix command printed and what the daemons logged."""
        self.log.flush()
        return read_text(self.log.name) + read_text(self.maillog)

    def stop(self):
        try:
            self.command("stop")
        finally:
            self.log.close()
            shutil.rmtree(self.folder, ignore_errors=True)


POSTFIX_MAIN_CF = """compatibility_level = 3.6
queue_directory = %(folder)s/queue
data_directory = %(folder)s/data
command_directory = %(root)s/usr/sbin
daemon_directory = %(root)s/usr/lib/postfix/sbin
meta_directory = %(root)s/etc/postfix
shlib_directory = %(lib)s
import_environment = MAIL_CONFIG MAIL_DEBUG MAIL_LOGTAG TZ LANG=C LD_LIBRARY_PATH=%(lib)s
mail_owner = postfix
setgid_group = postdrop
maillog_file = %(folder)s/maillog
maillog_file_prefixes = %(folder)s
inet_interfaces = 127.0.0.1
inet_protocols = ipv4
myhostname = localhost
mydestination =
mynetworks = 127.0.0.0/8
smtpd_relay_restrictions = permit_mynetworks, reject
alias_maps =
default_transport = discard
relay_transport = discard
smtpd_tls_security_level = may
smtpd_tls_cert_file = %(folder)s/localhost.pem
smtpd_tls_key_file = %(folder)s/localhost.key
smtpd_forbid_unauth_pipelining = yes
smtpd_data_restrictions = reject_unauth_pipelining
biff = no
"""

POSTFIX_MASTER_CF = """127.0.0.1:%d inet n - n - - smtpd
pickup    unix  n - n 60    1 pickup
cleanup   unix  n - n -     0 cleanup
qmgr      unix  n - n 300   1 qmgr
tlsmgr    unix  - - n 1000? 1 tlsmgr
rewrite   unix  - - n -     - trivial-rewrite
bounce    unix  - - n -     0 bounce
defer     unix  - - n -     0 bounce
trace     unix  - - n -     0 bounce
verify    unix  - - n -     1 verify
flush     unix  n - n 1000? 0 flush
proxymap  unix  - - n -     - proxymap
smtp      unix  - - n -     - smtp
relay     unix  - - n -     - smtp
showq     unix  n - n -     - showq
error     unix  - - n -     - error
retry     unix  - - n -     - error
discard   unix  - - n -     - discard
anvil     unix  - - n -     1 anvil
scache    unix  - - n -     1 scache
postlog   unix-dgram n - n - 1 postlogd
"""


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for_banner(port):
    deadline = time.monotonic() + 30
    while True:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=5) as s:
                if s.makefile("rb").readline().startswith(b"220"):
                    return
        except OSError:
            pass
        if time.monotonic() > deadline:
            raise Failure("case 5: Postfix did not answer on port %d" % port)
        time.sleep(0.2)


class Link:
    """Two network namespaces joined by a slow link: a VDE switch with a tap device in the server's
    namespace, and Debian's wirefilter between that switch and a tap device in the client's
    namespace, delaying each direction by delay_ms (this kernel has no netem). The addresses are
    TEST-NET-1's (192.0.2.0/24), on no network but this link. Needs root."""

    SERVER, CLIENT = "192.0.2.1", "192.0.2.2"

    def __init__(self, folder, delay_ms):
        if os.geteuid() != 0:
            raise Unavailable("network namespaces and tap devices need root")
        if not shutil.which("wirefilter") or not shutil.which("vde_switch"):
            raise Unavailable("vde2 (vde_switch, wirefilter) is not installed")
        tag = "%d" % os.getpid()
        self.server_ns, self.client_ns = "cvbench-s" + tag, "cvbench-c" + tag
        self.namespaces, self.processes = [], []
        self.folder = folder
        try:
            self.build(delay_ms)
        except BaseException:
            self.stop()
            raise

    def build(self, delay_ms):
        for ns in (self.server_ns, self.client_ns):
            if subprocess.run(["ip", "netns", "add", ns], capture_output=True).returncode != 0:
                raise Unavailable("ip netns add failed (no network namespaces here)")
            self.namespaces.append(ns)
            ip(ns, "link", "set", "lo", "up")
        switch = os.path.join(self.folder, "switch")
        log = open(os.path.join(self.folder, "link.log"), "w")
        # Both read commands from their standard input: a pipe kept open until stop().
        self.start(["ip", "netns", "exec", self.server_ns, "vde_switch", "--hub", "--tap",
                    "cvs0", "--sock", switch], log)
        wait_until(lambda: os.path.exists(os.path.join(switch, "ctl")), "the VDE switch")
        self.start(["ip", "netns", "exec", self.client_ns, "wirefilter", "-v",
                    "%s:tap://cvc0" % switch, "-d", str(delay_ms)], log)
        wait_until(lambda: link_exists(self.client_ns, "cvc0"), "wirefilter's tap device")
        for ns, device, address in ((self.server_ns, "cvs0", self.SERVER),
                                    (self.client_ns, "cvc0", self.CLIENT)):
            ip(ns, "addr", "add", address + "/24", "dev", device)
            ip(ns, "link", "set", device, "up")
        # Fixed neighbours: no address resolution crosses the slow link during a measurement.
        for ns, device, address, peer_ns, peer_device in (
                (self.server_ns, "cvs0", self.CLIENT, self.client_ns, "cvc0"),
                (self.client_ns, "cvc0", self.SERVER, self.server_ns, "cvs0")):
            ip(ns, "neigh", "replace", address, "lladdr", mac_address(peer_ns, peer_device),
               "dev", device, "nud", "permanent")

    def start(self, argv, log):
        self.processes.append(subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=log,
                                               stderr=subprocess.STDOUT))

    def in_client(self, argv):
        return ["ip", "netns", "exec", self.client_ns, *argv]

    def in_server(self, argv):
        return ["ip", "netns", "exec", self.server_ns, *argv]

    def round_trip(self):
        """The link's round trip as TCP sees it: the median time a connection to a closed port
        of the server takes to be refused (SYN out, RST back), over 9 tries."""
        probe = ("import socket, statistics, time\n"
                 "times = []\n"
                 "for _ in range(9):\n"
                 "    s = socket.socket()\n"
                 "    start = time.perf_counter()\n"
                 "    try:\n"
                 "        s.connect(('%s', 9))\n"
                 "    except ConnectionRefusedError:\n"
                 "        times.append(time.perf_counter() - start)\n"
                 "    s.close()\n"
                 "print(statistics.median(times))\n" % self.SERVER)
        return float(subprocess.run(self.in_client([PYTHON, "-c", probe]), check=True,
                                    capture_output=True, text=True).stdout)

    def stop(self):
        for process in self.processes:
            process.terminate()
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        for ns in self.namespaces:
            subprocess.run(["ip", "netns", "delete", ns], capture_output=True)


def ip(ns, *argv):
    subprocess.run(["ip", "-n", ns, *argv], check=True, capture_output=True)


def link_exists(ns, device):
    return subprocess.run(["ip", "-n", ns, "link", "show", device],
                          capture_output=True).returncode == 0


def mac_address(ns, device):
    out = subprocess.run(["ip", "-n", ns, "-o", "link", "show", device], check=True,
                         capture_output=True, text=True).stdout
    return re.search(r"link/ether ([0-9a-f:]+)", out).group(1)


def link_certificate(pki, address):
    """link-server.{pem,key} in the test authority's folder: a server certificate of that
    authority for the link's server address."""
    name = os.path.join(pki, "link-server")
    subprocess.run(["openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                    "-nodes", "-keyout", name + ".key", "-out", name + ".csr", "-subj",
                    "/CN=" + address], check=True, capture_output=True)
    with open(name + ".ext", "w") as f:
        f.write("subjectAltName=IP:%s\nbasicConstraints=CA:FALSE\n"
                "extendedKeyUsage=serverAuth\n" % address)
    subprocess.run(["openssl", "x509", "-req", "-in", name + ".csr", "-CA",
                    os.path.join(pki, "ca.pem"), "-CAkey", os.path.join(pki, "ca.key"),
                    "-CAcreateserial", "-days", "2", "-extfile", name + ".ext", "-out",
                    name + ".pem"], check=True, capture_output=True)


def wait_until(condition, what, seconds=10):
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            raise Failure("case 8: %s did not come up" % what)
        time.sleep(0.05)


class RecordingSink:
    """recording_sink.py in the link's server namespace; its record is read back per run."""

    def __init__(self, link, folder, pki, password_file):
        self.record = os.path.join(folder, "sink-record.jsonl")
        open(self.record, "w").close()
        self.process = subprocess.Popen(link.in_server([
            PYTHON, os.path.join(HERE, "recording_sink.py"), "--listen", link.SERVER,
            "--cert", os.path.join(pki, "link-server.pem"), "--key",
            os.path.join(pki, "link-server.key"), "--user", USER, "--password-file",
            password_file, "--record", self.record]), stdout=subprocess.PIPE, text=True)
        self.port = int(self.process.stdout.readline())

    def size(self):
        return os.path.getsize(self.record)

    def events_since(self, offset):
        """The events recorded after offset, once every connection opened has been closed."""
        deadline = time.monotonic() + 10
        while True:
            with open(self.record, encoding="utf-8") as f:
                f.seek(offset)
                events = [json.loads(line) for line in f if line.endswith("\n")]
            kinds = [e["e"] for e in events]
            if kinds.count("open") == kinds.count("close") or time.monotonic() > deadline:
                return events
            time.sleep(0.05)

    def stop(self):
        self.process.send_signal(signal.SIGTERM)
        self.process.communicate(timeout=30)


def count_round_trips(events, round_trip):
    """Reads a recording sink's record (recording_sink.py) as round trips.

    A round trip is a client write that follows a server reply: a piece of the client's input,
    or its close, that arrived at least half a link round trip after the server's latest reply
    (so the client may have waited for it) when no piece since that reply did. Pieces that
    arrived sooner had left before the reply arrived: pipelined. Each connection adds one for
    the TCP handshake before the sink sees it (the client's SYN waits for the answer), and the
    first piece after STARTTLS counts two: the TLS handshake's ClientHello follows the 220 and
    the client's Finished the server's flight, in bytes the sink does not read as commands.

    The wait beyond the link is how much later than those round trips the following pieces
    arrived: the client's own time, and stalls such as Nagle's. Returns a dict: connections,
    messages, round_trips, reused (the round trips of each transaction after the first on its
    connection: from its RSET or MAIL to the reply to its data), stall (seconds), mechanisms
    (the AUTH mechanisms used)."""
    connections = {}
    for event in events:
        connections.setdefault(event["c"], []).append(event)
    total = {"connections": len(connections), "messages": 0, "round_trips": 0, "reused": [],
             "stall": 0.0, "mechanisms": set()}
    for record in connections.values():
        trips = 1
        transactions = []  # round trips of each transaction on this connection
        part = "setup"     # of the connection: setup, transaction, teardown
        reply, after_starttls = None, False
        for event in record:
            kind, lines = event["e"], event.get("lines", [])
            if kind == "message":
                total["messages"] += 1
            elif kind == "out":
                reply = event["t"]
            if kind not in ("in", "close"):
                continue
            total["mechanisms"].update(v.split()[1] for v in lines if v.startswith("AUTH "))
            if lines[:1] == ["MAIL"] or lines[:1] == ["RSET"]:
                part = "transaction"
                transactions.append(0)
            elif lines[:1] == ["QUIT"] or kind == "close":
                part = "teardown"
            if reply is not None and event["t"] - reply >= round_trip / 2:
                waits = 2 if after_starttls else 1
                trips += waits
                total["stall"] += max(0.0, event["t"] - reply - waits * round_trip)
                if part == "transaction":
                    transactions[-1] += waits
                reply, after_starttls = None, False
            if "STARTTLS" in lines:
                after_starttls = True
        total["round_trips"] += trips
        total["reused"] += transactions[1:]
    return total

class Xvfb:
    def __init__(self):
        read, write = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
            pass_fds=[write], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as pipe:
            self.display = ":" + pipe.readline().strip()

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=30)


# ---------------------------------------------------------------------------------------------
# The bench


class Bench:
    def __init__(self, args, work):
        self.args, self.work = args, work
        self.bin = os.path.join(os.path.abspath(args.build), "bin")
        self.helpers = os.path.abspath(args.helpers)
        self.rows = []   # (case, tool, Sample-median dict, note)
        self.goals = []  # (text, measured, met)
        self.notes = []
        self.load_at_start = os.getloadavg()[0]
        self.base_env = {k: v for k, v in os.environ.items()
                         if not k.startswith(("SSL_CERT_", "CURL_", "QT_", "XDG_"))}
        self.base_env.update(HOME=work, XDG_RUNTIME_DIR=self.path("runtime"), LC_ALL="C.UTF-8")
        os.makedirs(self.path("runtime"), mode=0o700)

    def path(self, *names):
        return os.path.join(self.work, *names)

    def write(self, name, text, mode=0o600):
        with open(self.path(name), "w", encoding="utf-8", newline="") as f:
            f.write(text)
        os.chmod(self.path(name), mode)
        return self.path(name)

    def measure_rounds(self, case, tools, check):
        """tools: list of (name, run) where run() returns a Sample. Each round runs every tool
        once, starting one tool later each round; check(name, sample) verifies the run."""
        samples = {name: [] for name, _ in tools}
        for round_number in range(self.args.rounds):
            shift = round_number % len(tools)
            for name, run in tools[shift:] + tools[:shift]:
                sample = run()
                check(name, sample)
                samples[name].append(sample)
            print("  case %s round %d/%d done" % (case, round_number + 1, self.args.rounds),
                  file=sys.stderr, flush=True)
        return {name: {"wall": median([s.wall for s in got]), "cpu": median([s.cpu for s in got]),
                       "rss_kb": median([s.rss_kb for s in got]),
                       "extra": {key: median([s.extra[key] for s in got])
                                 for key in got[0].extra}}
                for name, got in samples.items()}

    def sink_run(self, sink, run):
        """Wraps a tool run: adds the sink's CPU time and message and byte counts."""
        def measured():
            before_messages, before_bytes = sink.stats()
            before_cpu = sink.cpu()
            sample = run()
            sample.extra["sink_cpu"] = sink.cpu() - before_cpu
            messages, data = sink.stats()
            sample.extra["messages"] = messages - before_messages
            sample.extra["bytes"] = data - before_bytes
            return sample
        return measured

    # -- case 1 --------------------------------------------------------------------------------

    def pki(self):
        """The test authority and its server certificates, made once per run."""
        pki = self.path("pki")
        if not os.path.isdir(pki):
            os.makedirs(pki)
            subprocess.run(["sh", os.path.join(SOURCE, "tests", "integration",
                                               "make_test_pki.sh"), pki], check=True)
        return pki

    def case1(self):
        count = self.args.count
        pki = self.pki()
        ca = os.path.join(pki, "ca.pem")
        wrong_ca = os.path.join(pki, "selfsigned.pem")  # does not issue the server's certificate
        password_file = self.write("password", PASSWORD + "\n")
        sink = Sink(os.path.join(self.helpers, "smtp_sink"),
                    ["--cert", os.path.join(pki, "localhost.pem"), "--key",
                     os.path.join(pki, "localhost.key"), "--user", USER,
                     "--password-file", password_file])
        try:
            tools = self.case1_tools(sink.port, ca, password_file, count)
            self.check_verification(sink, self.case1_tools(sink.port, wrong_ca, password_file, 1))

            def check(name, sample):
                if sample.extra["messages"] != count:
                    raise Failure("case 1: %s delivered %d of %d" % (
                        name, sample.extra["messages"], count))

            results = self.measure_rounds(
                1, [(name, self.sink_run(sink, run)) for name, run in tools], check)
        finally:
            sink.stop()
        label = "1: %d messages, STARTTLS + AUTH LOGIN" % count
        for name, _ in tools:
            result = results[name]
            self.rows.append((label, name, result, "%.2f ms CPU/message, server %.2f ms/message" % (
                1000 * result["cpu"] / count, 1000 * result["extra"]["sink_cpu"] / count)))
        corvelle = results["corvelle"]
        peers = {n: r for n, r in results.items() if not n.startswith("corvelle")}
        fastest = min((r["wall"], n) for n, r in peers.items())
        self.goals.append(("1: wall time at most the fastest peer's (%s, %.2f s)" % (
            fastest[1], fastest[0]), "%.2f s" % corvelle["wall"], corvelle["wall"] <= fastest[0]))
        python_cpu = results["python smtplib"]["cpu"]
        self.goals.append(("1: CPU per message with reuse on at most half of Python's (%.2f ms)" % (
            1000 * python_cpu / count), "%.2f ms" % (1000 * corvelle["cpu"] / count),
            corvelle["cpu"] <= python_cpu / 2))

    def case1_tools(self, port, ca, password_file, count):
        env = dict(self.base_env)
        tag = os.path.basename(ca).split(".")[0]
        message = self.write("short.eml",
                             "From: <%s>\r\nTo: <%s>\r\nSubject: Benchmark\r\n\r\n"
                             "A short plain message.\r\n" % (SENDER, RECIPIENT))
        job = self.write("short.job", "sender=%s\nsubject=Benchmark\nto=%s\n" % (SENDER, RECIPIENT))
        body = self.write("short.body", "A short plain message.\n")
        msmtprc = self.write("msmtprc-" + tag, (
            "account bench\nhost 127.0.0.1\nport %d\ntls on\ntls_starttls on\n"
            "tls_trust_file %s\nauth login\nuser %s\npassword %s\nfrom %s\n") % (
                port, ca, USER, PASSWORD, SENDER))
        netrc = self.write("netrc", "machine 127.0.0.1 login %s password %s\n" % (USER, PASSWORD))
        corvelle_env = dict(env, SSL_CERT_FILE=ca)
        # The same with the trust store a user has: the system's CA bundle (and the test CA).
        bundle = self.write("bundle-" + tag + ".pem", read_text(SYSTEM_BUNDLE) + read_text(ca))
        bundle_env = dict(env, SSL_CERT_FILE=bundle)
        corvelle = [os.path.join(self.bin, "corvelle-deliver"), "--host", "127.0.0.1", "--port",
                    str(port), "--user", USER, "--password-file", password_file, "--tls",
                    "--job", job, "--body", body, "--count", str(count)]
        python = [PYTHON, os.path.join(HERE, "smtplib_deliver.py"), "127.0.0.1", str(port), USER,
                  password_file, ca, message, str(count)]
        msmtp = ["msmtp", "-C", msmtprc, "-a", "bench", RECIPIENT]
        curl = ["curl", "-q", "-sS", "--ssl-reqd", "--cacert", ca, "--netrc-file", netrc,
                "--login-options", "AUTH=LOGIN", "--mail-from", SENDER, "--mail-rcpt", RECIPIENT,
                "-T", message, "smtp://127.0.0.1:%d" % port]
        log = self.path("case1.log")
        return [
            ("corvelle", lambda: run_sequence([corvelle], corvelle_env, log)),
            ("corvelle, no reuse",
             lambda: run_sequence([corvelle + ["--no-reuse"]], corvelle_env, log)),
            ("corvelle, system CA bundle", lambda: run_sequence([corvelle], bundle_env, log)),
            ("python smtplib", lambda: run_sequence([python], env, log)),
            ("msmtp", lambda: run_sequence([msmtp] * count, env, log, stdin_path=message)),
            ("curl", lambda: run_sequence([curl] * count, env, log)),
        ]

    def check_verification(self, sink, tools):
        """Every tool must refuse a server whose certificate its trusted roots do not issue."""
        for name, run in tools:
            before, _ = sink.stats()
            try:
                run()
            except Failure:
                pass
            if sink.stats()[0] != before:
                raise Failure("case 1: %s delivered to a server it must not trust" % name)
        self.notes.append("1: each tool refused the server when given a CA file that does not "
                          "issue its certificate (the certificate is verified).")

    # -- case 5 --------------------------------------------------------------------------------

    def case5(self):
        count = self.args.count
        pki = self.pki()
        try:
            postfix = Postfix(pki)
        except Unavailable as why:
            self.notes.append("5: not run: %s." % why)
            return
        try:
            env = dict(self.base_env)
            ca = os.path.join(pki, "ca.pem")
            message = self.write("postfix.eml",
                                 "From: <%s>\r\nTo: <%s>\r\nSubject: Benchmark\r\n\r\n"
                                 "A short plain message.\r\n" % (SENDER, RECIPIENT))
            job = self.write("postfix.job",
                             "sender=%s\nsubject=Benchmark\nto=%s\n" % (SENDER, RECIPIENT))
            body = self.write("postfix.body", "A short plain message.\n")
            corvelle = [os.path.join(self.bin, "corvelle-deliver"), "--host", "127.0.0.1",
                        "--port", str(postfix.port), "--tls", "--job", job, "--body", body,
                        "--count", str(count)]
            python = [PYTHON, os.path.join(HERE, "smtplib_deliver.py"), "127.0.0.1",
                      str(postfix.port), "-", "-", ca, message, str(count)]
            log = self.path("case5.log")
            corvelle_env = dict(env, SSL_CERT_FILE=ca)
            tools = [
                ("corvelle", lambda: run_sequence([corvelle], corvelle_env, log)),
                ("corvelle, no reuse",
                 lambda: run_sequence([corvelle + ["--no-reuse"]], corvelle_env, log)),
                ("python smtplib", lambda: run_sequence([python], env, log)),
            ]
            results = self.measure_rounds(5, tools, lambda name, sample: None)
            postfix_log = postfix.log_text()
        finally:
            postfix.stop()
        label = "5: %d messages, STARTTLS, Postfix %s" % (count, postfix.version)
        for name, _ in tools:
            result = results[name]
            self.rows.append((label, name, result, "%.2f ms/message, %.2f ms CPU/message" % (
                1000 * result["wall"] / count, 1000 * result["cpu"] / count)))
        corvelle, python = results["corvelle"], results["python smtplib"]
        self.goals.append(("5: wall time with reuse on at most 0.5 of Python's (%.2f s)"
                           % python["wall"], "%.2f s, %.2f of it" % (
                               corvelle["wall"], corvelle["wall"] / python["wall"]),
                           corvelle["wall"] <= 0.5 * python["wall"]))
        # With smtpd_forbid_unauth_pipelining and reject_unauth_pipelining Postfix logs (and
        # refuses) any command sent ahead of its time.
        lines = postfix_log.splitlines()
        complaints = [line for line in lines
                      if re.search(r"pipelining|protocol|synchroni[sz]ation", line, re.I)
                      or ("postfix/smtpd" in line and "warning:" in line)]
        sessions = sum(1 for line in lines if "postfix/smtpd" in line and " connect from " in line)
        self.goals.append(("5: Postfix logs no pipelining or protocol warning",
                           "%d such lines among %d log lines (%d connections)" % (
                               len(complaints), len(lines), sessions),
                           not complaints and sessions > 0))
        # Other warnings (the machine's, such as a clock step) are shown, not judged.
        others = [line for line in lines if "warning:" in line and line not in complaints]
        for line in (complaints + others)[:5]:
            self.notes.append("5: Postfix logged: " + line.strip())

    # -- case 2 --------------------------------------------------------------------------------

    def case2(self):
        size = self.args.attachment_mb * 1024 * 1024
        attachment = self.path("attachment.bin")
        with open(attachment, "wb") as f:
            for _ in range(self.args.attachment_mb):
                f.write(random.randbytes(1024 * 1024))
        sink = Sink(os.path.join(self.helpers, "smtp_sink"))
        try:
            floor = self.measure_floor(sink, attachment)
            tools = self.case2_tools(sink.port, attachment)

            def check(name, sample):
                if sample.extra["messages"] != 1 or sample.extra["bytes"] < size * 4 // 3:
                    raise Failure("case 2: %s sent %d messages, %d bytes" % (
                        name, sample.extra["messages"], sample.extra["bytes"]))

            results = self.measure_rounds(
                2, [(name, self.sink_run(sink, run)) for name, run in tools], check)
        finally:
            sink.stop()
        label = "2: %d MB attachment, plain" % self.args.attachment_mb
        for name, _ in tools:
            result = results[name]
            self.rows.append((label, name, result, "%.1f MB of data, server %.2f s" % (
                result["extra"]["bytes"] / 1e6, result["extra"]["sink_cpu"])))
        self.rows.append((label, "floor: encode + push", {
            "wall": floor["encode"] + floor["push"], "cpu": None, "rss_kb": None, "extra": {}},
            "encode %.0f ms + push %.0f ms (sink CPU %.2f s)" % (
                1000 * floor["encode"], 1000 * floor["push"], floor["sink_cpu"])))
        corvelle = results["corvelle"]
        fastest = min((r["wall"], n) for n, r in results.items() if n != "corvelle")
        total_floor = floor["encode"] + floor["push"]
        self.goals += [
            ("2: wall time below the fastest peer's (%s, %.2f s)" % (fastest[1], fastest[0]),
             "%.2f s" % corvelle["wall"], corvelle["wall"] < fastest[0]),
            ("2: wall time within twice the floor (%.2f s)" % total_floor,
             "%.2f s" % corvelle["wall"], corvelle["wall"] <= 2 * total_floor),
            ("2: peak memory under 32 MB", "%.1f MB" % (corvelle["rss_kb"] / 1024),
             corvelle["rss_kb"] < 32 * 1024),
        ]

    def measure_floor(self, sink, attachment):
        encode, push, sink_cpu = [], [], []
        for _ in range(self.args.rounds):
            before = sink.cpu()
            out = subprocess.run([os.path.join(self.helpers, "floor"), attachment, str(sink.port)],
                                 check=True, capture_output=True, text=True).stdout.split()
            sink_cpu.append(sink.cpu() - before)
            encode.append(float(out[1]) / 1000)
            push.append(float(out[3]) / 1000)
        return {"encode": median(encode), "push": median(push), "sink_cpu": median(sink_cpu)}

    def case2_tools(self, port, attachment):
        env = dict(self.base_env)
        job = self.write("large.job", "sender=%s\nsubject=Large attachment\nto=%s\nattachment0=%s\n"
                         % (SENDER, RECIPIENT, attachment))
        body = self.write("large.body", "A short text body.\n")
        corvelle = [os.path.join(self.bin, "corvelle-deliver"), "--host", "127.0.0.1", "--port",
                    str(port), "--job", job, "--body", body]
        python = [PYTHON, os.path.join(HERE, "email_attach.py"), "127.0.0.1", str(port),
                  attachment]
        curl = ["curl", "-q", "-sS", "--mail-from", SENDER, "--mail-rcpt", RECIPIENT,
                "-H", "From: <%s>" % SENDER, "-H", "To: <%s>" % RECIPIENT,
                "-H", "Subject: Large attachment",
                "-F", "=A short text body.;type=text/plain",
                "-F", "file=@%s;type=application/octet-stream;encoder=base64" % attachment,
                "smtp://127.0.0.1:%d" % port]
        swaks = ["swaks", "--server", "127.0.0.1", "--port", str(port), "--from", SENDER,
                 "--to", RECIPIENT, "--header", "Subject: Large attachment",
                 "--body", "A short text body.", "--attach", "@" + attachment, "--suppress-data"]
        log = self.path("case2.log")
        return [
            ("corvelle", lambda: run_sequence([corvelle], env, log)),
            ("python email", lambda: run_sequence([python], env, log)),
            ("curl -F", lambda: run_sequence([curl], env, log)),
            ("swaks", lambda: run_sequence([swaks], env, log)),
        ]

    # -- case 3 --------------------------------------------------------------------------------

    def window_env(self, display, home):
        os.makedirs(home, exist_ok=True)
        return dict(self.base_env, HOME=home, XDG_DATA_HOME=home, XDG_CONFIG_HOME=home,
                    DISPLAY=display, QT_QPA_PLATFORM="xcb")

    def case3(self, xvfb):
        self.case3_bench_window(xvfb)
        self.case3_start(xvfb)

    def case3_bench_window(self, xvfb):
        env = self.window_env(xvfb.display, self.path("bench-window"))
        steps = {}
        samples = []
        for _ in range(self.args.rounds):
            start = time.perf_counter()
            done = subprocess.run([os.path.join(self.bin, "corvelle-bench-window")], env=env,
                                  capture_output=True, text=True)
            wall = time.perf_counter() - start
            for line in done.stdout.splitlines():
                match = re.match(r"^(\S.*?)\s+(\d+) ms\s+(ok|SLOW)$", line)
                if match:
                    steps.setdefault(match.group(1), []).append(int(match.group(2)) / 1000)
            if not steps:
                raise Failure("corvelle-bench-window printed no steps:\n" + done.stdout
                              + done.stderr)
            samples.append(wall)
        label = "3: window, %d recipients" % RECIPIENTS_AT_SCALE
        for step, times in steps.items():
            self.rows.append((label, "step: " + step, {"wall": median(times), "cpu": None,
                                                       "rss_kb": None, "extra": {}}, ""))
            self.goals.append(("3: %s under 1 s" % step, "%.3f s" % median(times),
                               median(times) < 1.0))

    def settings_at_scale(self, count):
        names = ["recipient%d@example.org" % i for i in range(count)]
        random.Random(42).shuffle(names)
        lines = ["[eMail]", "sender=" + SENDER, "subject=Benchmark", "bodyCount=1",
                 "body0=A short plain message.", "attachmentCount=0",
                 "recipientCount=%d" % len(names)]
        lines += ["recipient%d=%s" % (i, name) for i, name in enumerate(names)]
        lines += ["sendIntervalSec=30", "[settings]", "use_mapi=0", "use_smtp=1",
                  "smtp_host=127.0.0.1", "smtp_port=587", "smtp_explicit_tls=1", "smtp_user=",
                  "smtp_pass="]
        return "\r\n".join(lines) + "\r\n"

    def window_start(self, xvfb, count):
        """The real program on Xvfb with settings holding count recipients: medians of the time
        from exec until its window is mapped, of the time from SIGTERM until it has written its
        settings and exited, and of its CPU time and peak memory over its whole life."""
        home = self.path("window-start-%d" % count)
        env = self.window_env(xvfb.display, home)
        settings = os.path.join(home, "corvellesettings.ini")
        text = self.settings_at_scale(count)
        shown, closed, cpu, rss = [], [], [], []
        for _ in range(self.args.rounds):
            with open(settings, "w", encoding="utf-8", newline="") as f:
                f.write(text)
            out = subprocess.run([os.path.join(self.helpers, "window_shown"),
                                  os.path.join(self.bin, "corvelle")], env=env, check=True,
                                 capture_output=True, text=True).stdout.split()
            values = dict(zip(out[0::2], out[1::2]))
            if values["status"] != "0":
                raise Failure("corvelle ended with status %s after SIGTERM" % values["status"])
            with open(settings, encoding="utf-8") as f:
                if "recipientCount=%d" % count not in f.read():
                    raise Failure("corvelle did not write the %d recipients back at close"
                                  % count)
            shown.append(float(values["shown_ms"]) / 1000)
            closed.append(float(values["exit_ms"]) / 1000)
            cpu.append(float(values["cpu_ms"]) / 1000)
            rss.append(int(values["maxrss_kb"]))
        return median(shown), median(closed), median(cpu), median(rss)

    def add_window_rows(self, label, shown, closed, cpu, rss):
        self.rows.append((label, "corvelle: exec until window mapped",
                          {"wall": shown, "cpu": None, "rss_kb": None, "extra": {}},
                          "real program on Xvfb, settings with the list"))
        self.rows.append((label, "corvelle: SIGTERM until exited",
                          {"wall": closed, "cpu": cpu, "rss_kb": rss, "extra": {}},
                          "writes the settings; CPU/memory of the whole life"))

    def case3_start(self, xvfb):
        shown, closed, cpu, rss = self.window_start(xvfb, RECIPIENTS_AT_SCALE)
        self.add_window_rows("3: window, %d recipients" % RECIPIENTS_AT_SCALE, shown, closed, cpu,
                             rss)
        self.goals += [("3: start until the window is shown under 1 s", "%.3f s" % shown,
                        shown < 1.0),
                       ("3: close (settings written) under 1 s", "%.3f s" % closed,
                        closed < 1.0)]

    # -- case 4 --------------------------------------------------------------------------------

    def case4(self, xvfb):
        env = self.window_env(xvfb.display, self.path("bench-wait"))
        percents, cpus = [], []
        for _ in range(self.args.rounds):
            out = subprocess.run([os.path.join(self.bin, "corvelle-bench-wait")], env=env,
                                 check=True, capture_output=True, text=True).stdout.split()
            values = dict(zip(out[0::2], out[1::2]))
            percents.append(float(values["core_percent"]))
            cpus.append(float(values["cpu_ms"]) / 1000)
        self.rows.append(("4: waiting run, delay 1 min", "corvelle: 10 s of the wait",
                          {"wall": 10.0, "cpu": median(cpus), "rss_kb": None, "extra": {}},
                          "%.3f%% of a core" % median(percents)))
        self.goals.append(("4: waiting costs under 1% of a core", "%.3f%%" % median(percents),
                           median(percents) < 1.0))

    # -- case 6 --------------------------------------------------------------------------------

    def case6(self):
        """The system mail route (Simple MAPI over a sendmail-compatible program) with a large
        sparse attachment, into a mail program that counts and discards its input."""
        size_mb = self.args.mail_program_mb
        samples = []
        for round_number in range(self.args.rounds):
            done = subprocess.run([os.path.join(self.bin, "corvelle-bench-mailprogram"),
                                   str(size_mb)], capture_output=True, text=True)
            out = done.stdout.split()
            values = dict(zip(out[0::2], out[1::2]))
            if values.get("status") != "delivered":
                raise Failure("corvelle-bench-mailprogram: %s%s" % (done.stdout, done.stderr))
            if int(values["input_bytes"]) < size_mb * 1024 * 1024 * 4 // 3:
                raise Failure("the mail program read only %s bytes" % values["input_bytes"])
            samples.append(values)
            print("  case 6 round %d/%d done" % (round_number + 1, self.args.rounds),
                  file=sys.stderr, flush=True)
        wall = median([float(v["wall_ms"]) / 1000 for v in samples])
        cpu = median([float(v["cpu_ms"]) / 1000 for v in samples])
        program_cpu = median([float(v["program_cpu_ms"]) / 1000 for v in samples])
        rss = median([int(v["maxrss_kb"]) for v in samples])
        data = median([int(v["input_bytes"]) for v in samples])
        self.rows.append(("6: system mail route, %d MB sparse attachment" % size_mb,
                          "corvelle (MAPI route)",
                          {"wall": wall, "cpu": cpu, "rss_kb": rss, "extra": {}},
                          "%.1f MB into the mail program (wc -c, %.2f s CPU)" % (
                              data / 1e6, program_cpu)))
        self.goals.append(("6: peak memory under 64 MB", "%.1f MB" % (rss / 1024),
                           rss < 64 * 1024))

    # -- case 7 --------------------------------------------------------------------------------

    def case7(self, xvfb):
        shown, closed, cpu, rss = self.window_start(xvfb, RECIPIENTS_AT_LARGE_SCALE)
        self.add_window_rows("7: window, %d recipients" % RECIPIENTS_AT_LARGE_SCALE, shown,
                             closed, cpu, rss)
        self.goals += [("7: start until the window is shown under 3 s", "%.3f s" % shown,
                        shown < 3.0),
                       ("7: close (settings written) under 3 s", "%.3f s" % closed,
                        closed < 3.0),
                       ("7: peak memory under 400 MB", "%.1f MB" % (rss / 1024),
                        rss < 400 * 1024)]

    # -- case 8 --------------------------------------------------------------------------------

    def case8(self):
        count = LINK_MESSAGES
        pki = self.pki()
        try:
            link = Link(self.path(), LINK_DELAY_MS)
        except Unavailable as why:
            self.notes.append("8: not run: %s." % why)
            return
        try:
            round_trip = link.round_trip()
            link_certificate(pki, Link.SERVER)
            password_file = self.write("password", PASSWORD + "\n")
            sink = RecordingSink(link, self.path(), pki, password_file)
            try:
                tools = self.case8_tools(link, sink.port, os.path.join(pki, "ca.pem"),
                                         password_file, count)
                mechanisms = {}

                def measured(name, run):
                    def sample():
                        offset = sink.size()
                        result = run()
                        found = count_round_trips(sink.events_since(offset), round_trip)
                        mechanisms[name] = found["mechanisms"]
                        reused = found["reused"]
                        result.extra.update(
                            messages=found["messages"], connections=found["connections"],
                            round_trips=found["round_trips"], stall=found["stall"],
                            reused=median(reused) if reused else float("nan"))
                        return result
                    return sample

                def check(name, sample):
                    if sample.extra["messages"] != count:
                        raise Failure("case 8: %s delivered %d of %d" % (
                            name, sample.extra["messages"], count))

                results = self.measure_rounds(
                    8, [(name, measured(name, run)) for name, run in tools], check)
            finally:
                sink.stop()
        finally:
            link.stop()
        label = "8: %d messages, %.0f ms link, STARTTLS + login" % (count, 1000 * round_trip)
        for name, _ in tools:
            result, extra = results[name], results[name]["extra"]
            reused = extra["reused"]
            self.rows.append((label, name, result, (
                "%.1f round trips/message%s, %.0f ms/message, %d connection%s, %.1f ms/message "
                "beyond the link, AUTH %s") % (
                    extra["round_trips"] / count,
                    "" if reused != reused else " (%.0f per reused)" % reused,
                    1000 * result["wall"] / count, extra["connections"],
                    "" if extra["connections"] == 1 else "s", 1000 * extra["stall"] / count,
                    " ".join(sorted(mechanisms[name])) or "none")))
        fresh = results["corvelle, no reuse"]["extra"]["round_trips"] / count
        reused = results["corvelle"]["extra"]["reused"]
        python = results["python smtplib"]["wall"]
        corvelle = results["corvelle"]["wall"]
        self.goals += [
            ("8: fresh connection (STARTTLS, login) at most 9 round trips per message",
             "%.1f" % fresh, fresh <= 9),
            ("8: reused connection at most 2 round trips per message", "%.1f" % reused,
             reused <= 2),
            ("8: %d messages in at most 0.35 of Python's connection-per-message time (%.2f s)" % (
                count, python), "%.2f s, %.2f of it" % (corvelle, corvelle / python),
             corvelle <= 0.35 * python),
        ]
        self.notes.append(
            "8: round trips counted from the sink's record: a piece of client input (or its "
            "close) arriving at least half a round trip after the server's latest reply, with "
            "none before it since, is one; plus one per connection for the TCP handshake and "
            "one for the TLS handshake after STARTTLS. Link round trip measured %.1f ms "
            "(a refused TCP connection)." % (1000 * round_trip))

    def case8_tools(self, link, port, ca, password_file, count):
        env = dict(self.base_env)
        message = self.write("link.eml",
                             "From: <%s>\r\nTo: <%s>\r\nSubject: Benchmark\r\n\r\n"
                             "A short plain message.\r\n" % (SENDER, RECIPIENT))
        job = self.write("link.job", "sender=%s\nsubject=Benchmark\nto=%s\n" % (SENDER, RECIPIENT))
        body = self.write("link.body", "A short plain message.\n")
        msmtprc = self.write("msmtprc-link", (
            "account bench\nhost %s\nport %d\ntls on\ntls_starttls on\n"
            "tls_trust_file %s\nauth on\nuser %s\npassword %s\nfrom %s\n") % (
                Link.SERVER, port, ca, USER, PASSWORD, SENDER))
        corvelle = link.in_client([
            os.path.join(self.bin, "corvelle-deliver"), "--host", Link.SERVER, "--port",
            str(port), "--user", USER, "--password-file", password_file, "--tls", "--job", job,
            "--body", body, "--count", str(count)])
        python = link.in_client([PYTHON, os.path.join(HERE, "smtplib_deliver.py"), Link.SERVER,
                                 str(port), USER, password_file, ca, message, str(count)])
        msmtp = link.in_client(["msmtp", "-C", msmtprc, "-a", "bench", RECIPIENT])
        corvelle_env = dict(env, SSL_CERT_FILE=ca)
        log = self.path("case8.log")
        return [
            ("corvelle", lambda: run_sequence([corvelle], corvelle_env, log)),
            ("corvelle, no reuse",
             lambda: run_sequence([corvelle + ["--no-reuse"]], corvelle_env, log)),
            ("python smtplib", lambda: run_sequence([python], env, log)),
            ("python smtplib, one connection",
             lambda: run_sequence([python + ["--one-connection"]], env, log)),
            ("msmtp", lambda: run_sequence([msmtp] * count, env, log, stdin_path=message)),
        ]

    # -- report --------------------------------------------------------------------------------

    def report(self):
        print()
        print(header())
        print("Rounds: %d, each tool once per round in turn; medians. Build: %s. "
              "Load average at the start %.2f, at the end %.2f." % (
                  self.args.rounds, build_type(self.args.build), self.load_at_start,
                  os.getloadavg()[0]))
        print()
        print("| case | tool | wall | CPU (user+sys) | peak RSS | wall / Corvelle "
              "| CPU / Corvelle | notes |")
        print("|---|---|---:|---:|---:|---:|---:|---|")
        reference = {}
        for case, tool, result, note in self.rows:
            if tool == "corvelle":
                reference[case] = result
            base = reference.get(case)
            print("| %s | %s | %s | %s | %s | %s | %s | %s |" % (
                case, tool, seconds(result["wall"]), seconds(result["cpu"]),
                megabytes(result["rss_kb"]),
                ratio(result["wall"], base["wall"] if base else None),
                ratio(result["cpu"], base["cpu"] if base else None), note))
        print()
        print("Goals:")
        for text, measured, met in self.goals:
            print("- %s: %s, %s" % (text, measured, "met" if met else "MISSED"))
        for note in self.notes:
            print("- note: " + note)


def read_text(path):
    try:
        with open(path, encoding="utf-8") as f:
            return f.read()
    except OSError:
        return ""


def seconds(value):
    return "" if value is None else "%.3f s" % value


def megabytes(kb):
    return "" if kb is None else "%.1f MB" % (kb / 1024)


def ratio(value, base):
    if value is None or not base:
        return ""
    return "%.2f" % (value / base)


def header():
    model = "unknown CPU"
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    with open("/proc/meminfo") as f:
        memory_kb = int(f.readline().split()[1])
    try:
        with open("/etc/debian_version") as f:
            debian = "Debian " + f.read().strip()
    except OSError:
        debian = "not Debian"
    return "%s; %s, %d cores, %.0f GiB RAM, %s, kernel %s" % (
        datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC"), model,
        os.cpu_count(), memory_kb / 1024 / 1024, debian, os.uname().release)


def build_type(build):
    try:
        with open(os.path.join(build, "CMakeCache.txt")) as f:
            for line in f:
                if line.startswith("CMAKE_BUILD_TYPE:"):
                    # Empty in the cache means the project's default.
                    return line.split("=", 1)[1].strip() or "RelWithDebInfo"
    except OSError:
        pass
    return "unknown"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--helpers", required=True)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--cases", default="1,2,3,4,5,6,7,8")
    parser.add_argument("--count", type=int, default=200)
    parser.add_argument("--attachment-mb", type=int, default=100)
    parser.add_argument("--mail-program-mb", type=int, default=2048)
    args = parser.parse_args()
    cases = set(args.cases.split(","))
    work = tempfile.mkdtemp(prefix="corvelle-compare-")
    bench = Bench(args, work)
    xvfb = None
    try:
        if "1" in cases:
            bench.case1()
        if "2" in cases:
            bench.case2()
        if "5" in cases:
            bench.case5()
        if cases & {"3", "4", "7"}:
            xvfb = Xvfb()
        if "3" in cases:
            bench.case3(xvfb)
        if "4" in cases:
            bench.case4(xvfb)
        if "6" in cases:
            bench.case6()
        if "7" in cases:
            bench.case7(xvfb)
        if "8" in cases:
            bench.case8()
    except (Failure, subprocess.CalledProcessError) as error:
        print("bench/compare: %s" % error, file=sys.stderr)
        return 1
    finally:
        if xvfb:
            xvfb.stop()
        shutil.rmtree(work, ignore_errors=True)
    bench.report()
    return 0


if __name__ == "__main__":
    sys.exit(main())
