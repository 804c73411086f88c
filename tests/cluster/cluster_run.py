#!/usr/bin/env python3
"""Several lumora-server instances behind HAProxy on one PostgreSQL database.

  cluster_run.py --server PATH --run kill|failover

kill:     three servers start together on an empty database, HAProxy balances
          them with health checks, a few clients append and update statistics
          through it, and one server is killed (SIGKILL) in the middle.
failover: the same on a primary with a synchronous streaming replica; the
          primary is stopped hard (pg_ctl stop -m immediate) and the replica
          promoted. The servers hold both addresses in one libpq URL with
          target_session_attrs=read-write, so they find the new primary by
          themselves, without a restart.

Either way every acknowledged write must be there afterwards. Exits 0 when it
holds, 1 when it does not, 77 (skipped) with one line saying why when
PostgreSQL or HAProxy is missing or cannot be started.
"""

import argparse
import ctypes
import http.client
import json
import os
import pwd
import select
import shutil
import signal
import socket
import socketserver
import subprocess
import sys
import tempfile
import threading
import time

SKIP = 77
CLIENTS = 4
# Whole-run limit: the test tears down and fails rather than hang.
DEADLINE_SECONDS = 100


class Skip(Exception):
    pass


class Failed(Exception):
    pass


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def die_with_parent():
    # Servers and HAProxy must not outlive a test that was killed.
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


def tail(path, lines=5):
    try:
        with open(path, errors="replace") as f:
            return " | ".join(f.read().strip().splitlines()[-lines:])
    except OSError:
        return ""


class Postgres:
    """PostgreSQL programs, run as the postgres user when we are root."""

    def __init__(self, root):
        bins = sorted(
            (d for d in os.listdir("/usr/lib/postgresql") if d.isdigit()), key=int
        ) if os.path.isdir("/usr/lib/postgresql") else []
        if not bins:
            raise Skip("no PostgreSQL server programs under /usr/lib/postgresql")
        self.bin = f"/usr/lib/postgresql/{bins[-1]}/bin"
        for program in ("initdb", "pg_ctl", "pg_basebackup", "psql", "pg_dump", "pg_restore"):
            if not os.access(f"{self.bin}/{program}", os.X_OK):
                raise Skip(f"PostgreSQL's {program} is missing from {self.bin}")
        self.prefix = []
        if os.getuid() == 0:
            try:
                owner = pwd.getpwnam("postgres")
            except KeyError:
                raise Skip("running as root and there is no postgres user to run PostgreSQL as")
            runuser = shutil.which("runuser") or next(
                (p for p in ("/usr/sbin/runuser", "/sbin/runuser") if os.access(p, os.X_OK)), None)
            if not runuser:
                raise Skip("running as root and there is no runuser to run PostgreSQL as postgres")
            os.chown(root, owner.pw_uid, owner.pw_gid)
            self.prefix = [runuser, "-u", "postgres", "--"]
        self.root = root
        self.running = []  # data directories to stop at the end

    def run(self, program, *args, log=None, timeout=60):
        command = self.prefix + [f"{self.bin}/{program}", *args]
        out = open(log, "w") if log else subprocess.DEVNULL
        try:
            return subprocess.run(command, stdout=out, stderr=subprocess.STDOUT,
                                  timeout=timeout).returncode
        finally:
            if log:
                out.close()

    def start(self, name, settings, initdb=True):
        data = f"{self.root}/{name}"
        if initdb and self.run("initdb", "-D", data, "-A", "trust", "-U", "lumora",
                               "--no-sync", log=f"{self.root}/{name}.initdb.log") != 0:
            raise Skip(f"initdb failed: {tail(f'{self.root}/{name}.initdb.log', 1)}")
        # fsync off: only processes die here, never the machine, and what a
        # process wrote is in the page cache either way.
        options = f"-k {self.root} -c listen_addresses=127.0.0.1 -c fsync=off " + \
            " ".join(f"-c {k}={v}" for k, v in settings.items())
        # Listed before it starts: a start that timed out may still leave a
        # server behind to stop.
        self.running.append(data)
        for _ in range(3):
            port = free_port()
            if self.run("pg_ctl", "-D", data, "-l", f"{data}.log", "-w", "-t", "30",
                        "-o", f"-p {port} {options}", "start", log=f"{data}.pg_ctl.log") == 0:
                return data, port
        raise Skip(f"PostgreSQL could not be started: {tail(f'{data}.log', 1)}")

    def stop(self, data, mode="fast"):
        self.run("pg_ctl", "-D", data, "-m", mode, "-w", "-t", "30", "stop")
        if data in self.running:
            self.running.remove(data)

    def psql(self, port, sql):
        out = subprocess.run(
            [f"{self.bin}/psql", "-h", "127.0.0.1", "-p", str(port), "-U", "lumora",
             "-d", "postgres", "-At", "-c", sql],
            capture_output=True, text=True, timeout=30)
        if out.returncode != 0:
            raise Failed(f"psql failed: {out.stderr.strip()}")
        return out.stdout.strip()

    def client(self, program, *args):
        out = subprocess.run([f"{self.bin}/{program}", *args], capture_output=True, text=True,
                             timeout=60)
        if out.returncode != 0:
            raise Failed(f"{program} failed: {out.stderr.strip()}")

    def stop_all(self):
        for data in list(self.running):
            if os.path.exists(f"{data}/postmaster.pid"):
                self.stop(data, "immediate")


class Process:
    """A child we started and stop by its own id."""

    def __init__(self, command, log, **kwargs):
        self.log = log
        self.logfile = open(log, "w")
        self.proc = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=self.logfile,
                                     preexec_fn=die_with_parent, **kwargs)

    def wait_line(self, prefix, seconds=15):
        end = time.monotonic() + seconds
        buffer = b""
        while time.monotonic() < end:
            ready, _, _ = select.select([self.proc.stdout], [], [], 0.2)
            if ready:
                chunk = os.read(self.proc.stdout.fileno(), 4096)
                if not chunk:
                    break
                buffer += chunk
                for line in buffer.decode(errors="replace").splitlines():
                    if line.startswith(prefix):
                        return line
            elif self.proc.poll() is not None:
                break
        return None

    def kill(self, sig=signal.SIGTERM):
        """Returns the exit code; None when it had to be killed after all."""
        code = None
        if self.proc.poll() is None:
            self.proc.send_signal(sig)
            try:
                code = self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        else:
            code = self.proc.returncode
        if not self.logfile.closed:
            self.logfile.close()
        return code


class FakeSmtp(socketserver.ThreadingTCPServer):
    """Takes mails and counts each by its Message-ID."""

    daemon_threads = True
    allow_reuse_address = True

    def __init__(self):
        self.received = {}
        self.lock = threading.Lock()
        super().__init__(("127.0.0.1", 0), SmtpSession)

    @property
    def url(self):
        return f"smtp://127.0.0.1:{self.server_address[1]}"


class SmtpSession(socketserver.StreamRequestHandler):
    def handle(self):
        say = lambda text: self.wfile.write(text.encode() + b"\r\n")
        say("220 fake ready")
        data, message_id = False, None
        for _ in range(10000):
            line = self.rfile.readline()
            if not line:
                return
            line = line.decode(errors="replace").rstrip("\r\n")
            if data:
                if line.startswith("Message-ID: "):
                    message_id = line[12:]
                if line == ".":
                    data = False
                    with self.server.lock:
                        self.server.received[message_id] = self.server.received.get(message_id, 0) + 1
                    say("250 queued")
            elif line.startswith("DATA"):
                data = True
                say("354 go on")
            elif line.startswith("QUIT"):
                say("221 bye")
                return
            else:
                say("250 ok")


class Api:
    """Keep-alive HTTP/1.1 to HAProxy, as a game client holds its connection."""

    def __init__(self, port):
        self.port = port
        self.conn = None

    def call(self, method, path, body=None, token=None, fresh=False):
        """(status, json body, answering server); status 0 when there was no answer."""
        if fresh or self.conn is None:
            self.close()
            self.conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=5)
        headers = {"Content-Type": "application/json"}
        if token:
            headers["Authorization"] = f"Bearer {token}"
        try:
            self.conn.request(method, path, body=json.dumps(body) if body is not None else None,
                              headers=headers)
            response = self.conn.getresponse()
            raw = response.read()
            served = response.getheader("X-Lumora-Server", "")
            if response.getheader("Connection", "").lower() == "close":
                self.close()
            try:
                answer = json.loads(raw) if raw else {}
            except ValueError:
                answer = {}
            return response.status, answer, served
        except (OSError, http.client.HTTPException):
            self.close()
            return 0, {}, ""

    def close(self):
        if self.conn is not None:
            self.conn.close()
            self.conn = None


class Player:
    def __init__(self, api, name):
        status, body, _ = api.call("POST", "/v1/accounts/register", {
            "email": f"{name}@example.com", "password": "secret1", "username": name})
        if status != 201:
            raise Failed(f"registering {name} through HAProxy answered {status}")
        self.name, self.token = name, body["sessionToken"]
        self.acked_appends = []
        self.unacked_appends = []
        self.acked_stats = 0
        self.last_acked_stat = 0


class Client(threading.Thread):
    """Appends to a ledger and raises two statistics, as one player until the
    event (the kill, the failover) and as another one after it, so that what
    was acknowledged before the event is not covered up by later writes."""

    def __init__(self, port, name, stop, switch):
        super().__init__(daemon=True)
        self.api = Api(port)
        self.players = [Player(self.api, f"{name}a"), Player(self.api, f"{name}b")]
        self.stop = stop
        self.switch = switch
        self.failures = []  # (time, what)
        self.served = []  # (time, server)

    def run(self):
        for i in range(1, 100000):
            if self.stop.is_set():
                break
            player = self.players[1 if self.switch.is_set() else 0]
            op = f"{player.name}-{i}"
            status, body, served = self.api.call(
                "POST", "/v1/me/data/ledger/append",
                {"item": {"op": op}, "id": op}, player.token)
            now = time.monotonic()
            if status == 200 and body.get("appended") is True:
                player.acked_appends.append(op)
                self.served.append((now, served))
            else:
                player.unacked_appends.append(op)
                self.failures.append((now, f"append {status}"))
            status, _, served = self.api.call(
                "POST", "/v1/me/statistics",
                {"statistics": [{"name": "TopSpinners", "value": i},
                                {"name": "CoinsRanking", "value": i}]}, player.token)
            now = time.monotonic()
            if status == 200:
                player.acked_stats += 1
                player.last_acked_stat = i
                self.served.append((now, served))
            else:
                self.failures.append((now, f"statistics {status}"))
            if self.failures and self.failures[-1][0] == now:
                time.sleep(0.05)  # no busy loop while nothing answers


def server_env():
    """For sanitizer builds: what a library leaks on a dropped connection is
    not the server's leak (see lsan.supp)."""
    env = dict(os.environ)
    supp = os.path.join(os.path.dirname(os.path.abspath(__file__)), "lsan.supp")
    env["LSAN_OPTIONS"] = ":".join(filter(None, [env.get("LSAN_OPTIONS"), f"suppressions={supp}"]))
    return env


class Cluster:
    def __init__(self, server_binary):
        self.haproxy = shutil.which("haproxy") or (
            "/usr/sbin/haproxy" if os.access("/usr/sbin/haproxy", os.X_OK) else None)
        if not self.haproxy:
            raise Skip("HAProxy is not installed (Debian's haproxy package; scripts/setup installs it)")
        self.server_binary = server_binary
        self.root = tempfile.mkdtemp(prefix="lumora-cluster.")
        self.processes = []
        self.pg = None

    def close(self):
        for p in self.processes:
            p.kill(signal.SIGKILL)
        if self.pg:
            self.pg.stop_all()
        shutil.rmtree(self.root, ignore_errors=True)

    def start_servers(self, url, smtp=None):
        settings = f"{self.root}/settings.json"
        with open(settings, "w") as f:
            json.dump({
                "passwordHash": {"opsLimit": 1, "memLimitKiB": 8},
                "loginFailuresPerAccount": 3,
                # Every player reaches the servers from HAProxy's address.
                "loginAttemptsPerAddress": 100000,
                # Idle connections are HAProxy's to close, not the server's:
                # one closed under a request on its way is a failed request.
                "http": {"connectionsPerAddress": 4096, "keepAliveMs": 60000},
            }, f)
        servers = []
        for n in (1, 2, 3):
            command = [self.server_binary, "--listen", "127.0.0.1:0", "--database", url,
                       "--config", settings, "--threads", "8", "--log-level", "warning"]
            if smtp:
                command += ["--smtp", smtp]
            servers.append(Process(command, f"{self.root}/server{n}.log", env=server_env()))
            self.processes.append(servers[-1])
        # All three were started at once on an empty database: each must come up.
        ports = []
        for n, server in enumerate(servers, 1):
            line = server.wait_line("listening on http://")
            if not line:
                raise Failed(f"server s{n} did not start: {tail(server.log)}")
            ports.append(int(line.rsplit(":", 1)[1]))
        return servers, ports

    def start_haproxy(self, ports):
        port = free_port()
        template = open(os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                     "haproxy.cfg")).read()
        config = template.replace("bind 127.0.0.1:8080", f"bind 127.0.0.1:{port}")
        for n, server_port in enumerate(ports, 1):
            config = config.replace(f"server s{n} 127.0.0.1:900{n}",
                                    f"server s{n} 127.0.0.1:{server_port}")
        path = f"{self.root}/haproxy.cfg"
        with open(path, "w") as f:
            f.write(config)
        check = subprocess.run([self.haproxy, "-c", "-q", "-f", path], capture_output=True,
                               text=True, timeout=30)
        if check.returncode != 0:
            raise Failed(f"HAProxy refuses the configuration: {check.stdout}{check.stderr}")
        proxy = Process([self.haproxy, "-db", "-f", path], f"{self.root}/haproxy.log")
        self.processes.append(proxy)
        api = Api(port)
        for _ in range(100):
            if proxy.proc.poll() is not None:
                raise Skip(f"HAProxy could not be started: {tail(proxy.log, 2)}")
            if api.call("GET", "/v1/health", fresh=True)[0] == 200:
                api.close()
                return port
            time.sleep(0.1)
        raise Skip(f"HAProxy did not answer on port {port}: {tail(proxy.log, 2)}")


def check_migrations(pg, port):
    rows = pg.psql(port, "SELECT COUNT(*), COUNT(DISTINCT version) FROM schema_migrations")
    total, distinct = (int(x) for x in rows.split("|"))
    print(f"  migrations: three servers started together on an empty database; "
          f"schema_migrations has {total} rows for {distinct} versions")
    if total != distinct or total < 3:
        raise Failed("the schema was not migrated exactly once")


def check_login_limit(port):
    """Three failures, spread over the servers, lock the account on all of them."""
    api = Api(port)
    status, _, _ = api.call("POST", "/v1/accounts/register", {
        "email": "limit@example.com", "password": "secret1", "username": "limit"})
    if status != 201:
        raise Failed(f"registration answered {status}")
    servers = []
    for attempt in range(3):
        status, _, served = api.call("POST", "/v1/accounts/login", {
            "email": "limit@example.com", "password": f"wrong{attempt}"}, fresh=True)
        servers.append(served)
        if status != 401:
            raise Failed(f"a wrong password answered {status}")
    status, _, served = api.call("POST", "/v1/accounts/login", {
        "email": "limit@example.com", "password": "secret1"}, fresh=True)
    api.close()
    print(f"  login limit: 3 failures answered by {','.join(servers)}; "
          f"the right password then gets {status} from {served}")
    if status != 429:
        raise Failed("the failed logins on other servers did not count")


def queue_recovery_mails(port, count):
    api = Api(port)
    for n in range(count):
        name = f"mail{n}"
        api.call("POST", "/v1/accounts/register", {
            "email": f"{name}@example.com", "password": "secret1", "username": name})
        status, _, _ = api.call("POST", "/v1/accounts/recovery",
                                {"email": f"{name}@example.com", "titleId": "lumora"})
        if status != 202:
            raise Failed(f"a recovery request answered {status}")
    api.close()


def wait_for_mails(smtp, count):
    for _ in range(100):
        with smtp.lock:
            if sum(smtp.received.values()) >= count:
                break
        time.sleep(0.1)
    time.sleep(1.5)  # a second round of every sender, which must find nothing
    with smtp.lock:
        received = dict(smtp.received)
    twice = sorted(k for k, v in received.items() if v > 1)
    print(f"  outbox: {count} recovery mails queued, {len(received)} distinct mails received, "
          f"{sum(received.values())} deliveries, sent twice: {twice[:5] or 'none'}")
    if len(received) != count or twice:
        raise Failed("the three servers did not send each outbox mail exactly once")


def drive(port, seconds, events):
    """Runs the clients for `seconds`; events: [(at, label, action)]. The
    clients change players at the first event."""
    stop, switch = threading.Event(), threading.Event()
    clients = [Client(port, f"player{n}", stop, switch) for n in range(CLIENTS)]
    start = time.monotonic()
    for c in clients:
        c.start()
    marks = {}
    for at, label, action in events:
        time.sleep(max(0.0, start + at - time.monotonic()))
        marks[label] = time.monotonic()
        action()
        switch.set()
    time.sleep(max(0.0, start + seconds - time.monotonic()))
    stop.set()
    for c in clients:
        c.join(10)
        c.api.close()
    return clients, start, marks


def verify(clients, port, pg, pg_port):
    """Reads every player back through HAProxy and the database; returns failures."""
    api = Api(port)
    players = [p for c in clients for p in c.players]
    problems = []
    acked = sum(len(p.acked_appends) for p in players)
    unacked = sum(len(p.unacked_appends) for p in players)
    found_acked = landed_unacked = stats_ok = 0
    missing = []
    for p in players:
        status, body, _ = api.call("GET", "/v1/me/data?keys=ledger", token=p.token)
        if status != 200:
            problems.append(f"reading {p.name}'s ledger answered {status}")
            continue
        stored = json.loads(body["data"]["ledger"]["value"]) if "ledger" in body["data"] else []
        ops = {item["op"] for item in stored}
        found_acked += sum(op in ops for op in p.acked_appends)
        landed_unacked += sum(op in ops for op in p.unacked_appends)
        missing += [op for op in p.acked_appends if op not in ops]
        if len(ops) != len(stored):
            problems.append(f"{p.name}'s ledger holds an item twice")
        status, body, _ = api.call("GET", "/v1/me/statistics", token=p.token)
        values = {s["name"]: s["value"] for s in body.get("statistics", [])}
        # Values count up: what is stored is the last acknowledged value, or
        # a later one whose answer was lost.
        if status == 200 and all(values.get(n, 0) >= p.last_acked_stat
                                 for n in ("TopSpinners", "CoinsRanking")):
            stats_ok += 1
        else:
            problems.append(f"{p.name}'s statistics {values} are below its last acknowledged "
                            f"value {p.last_acked_stat}")
    api.close()
    rows = int(pg.psql(pg_port, "SELECT COUNT(*) FROM data_appends WHERE data_key = 'ledger'"))
    print(f"  appends written: {acked} acknowledged, {unacked} without an answer "
          f"({len(players)} players, {len(clients)} clients)")
    print(f"  appends found: {found_acked} of {acked} acknowledged through HAProxy, "
          f"{landed_unacked} of the unanswered ones landed too; {rows} rows in data_appends "
          f"(psql); missing: {len(missing)}{' first ' + ', '.join(missing[:10]) if missing else ''}")
    print(f"  statistic updates: {sum(p.acked_stats for p in players)} acknowledged; "
          f"{stats_ok} of {len(players)} players read back at or above their last acknowledged "
          f"value (before the event: "
          f"{', '.join(str(c.players[0].last_acked_stat) for c in clients)})")
    if missing:
        problems.append(f"{len(missing)} acknowledged appends are missing")
    if rows < acked:
        problems.append(f"data_appends has {rows} rows for {acked} acknowledged appends")
    return problems


def answers_by_server(clients, since, until=None):
    counts = {}
    for c in clients:
        for at, server in c.served:
            if at >= since and (until is None or at < until):
                counts[server] = counts.get(server, 0) + 1
    return counts


def failures_between(clients, since, until=None):
    return [(at, what) for c in clients for at, what in c.failures
            if at >= since and (until is None or at < until)]


def stop_servers(servers, names):
    """SIGTERM to the servers still up: each must finish and exit with 0."""
    codes = {name: server.kill() for name, server in zip(names, servers)}
    print(f"  stopped with SIGTERM: exit codes {codes}")
    return [f"{name} exited with {code} on SIGTERM" for name, code in codes.items() if code != 0]


def check_backup(pg, port, root):
    """The backup of the deployment page: pg_dump, then pg_restore into a new database."""
    dump = f"{root}/lumora.dump"
    address = ["-h", "127.0.0.1", "-p", str(port), "-U", "lumora"]
    pg.client("pg_dump", *address, "-Fc", "-d", "postgres", "-f", dump)
    pg.psql(port, "CREATE DATABASE lumora_restored")
    pg.client("pg_restore", *address, "-d", "lumora_restored", "--no-owner", dump)
    count = "SELECT (SELECT COUNT(*) FROM data_appends) || '/' || (SELECT MAX(version) FROM schema_migrations)"
    source = pg.psql(port, count)
    restored = subprocess.run(
        [f"{pg.bin}/psql", *address, "-d", "lumora_restored", "-At", "-c", count],
        capture_output=True, text=True, timeout=30).stdout.strip()
    print(f"  backup: pg_dump -Fc, pg_restore into a new database: data_appends rows/schema "
          f"version {restored}, the source {source}")
    return [] if restored == source else ["the restored backup differs from its source"]


def run_kill(cluster):
    pg = cluster.pg = Postgres(cluster.root)
    _, pg_port = pg.start("db", {"max_connections": "100"})
    url = f"postgresql://lumora@127.0.0.1:{pg_port}/postgres"
    smtp = FakeSmtp()
    threading.Thread(target=smtp.serve_forever, daemon=True).start()
    try:
        servers, ports = cluster.start_servers(url, smtp.url)
        port = cluster.start_haproxy(ports)
        print(f"run kill: PostgreSQL on {pg_port}, servers s1..s3 on {ports}, HAProxy on {port}")
        check_migrations(pg, pg_port)
        check_login_limit(port)
        queue_recovery_mails(port, 6)
        wait_for_mails(smtp, 6)

        kill_at, seconds = 1.5, 4.0
        clients, start, marks = drive(port, seconds, [
            (kill_at, "kill", lambda: servers[1].proc.send_signal(signal.SIGKILL))])
        killed = marks["kill"]
        before = answers_by_server(clients, start, killed)
        after = answers_by_server(clients, killed + 0.5)
        failed = failures_between(clients, start)
        print(f"  s2 killed with SIGKILL at {killed - start:.2f} s of {seconds:.1f} s")
        print(f"  answers before the kill: {dict(sorted(before.items()))}; from 0.5 s after it: "
              f"{dict(sorted(after.items()))}")
        print(f"  failed requests: {len(failed)}"
              + (f", at {', '.join(f'{at - start:.2f} s ({what})' for at, what in failed[:6])}"
                 if failed else ""))
        problems = verify(clients, port, pg, pg_port)
        problems += check_backup(pg, pg_port, cluster.root)
        problems += stop_servers([servers[0], servers[2]], ["s1", "s3"])
        if after.get("s2"):
            problems.append("the killed server still answered")
        if not after.get("s1") or not after.get("s3"):
            problems.append("the servers left did not keep answering")
        # Only what was on its way to the killed server may fail.
        late = [f for f in failed if not killed - 0.1 <= f[0] <= killed + 2.0]
        if late or len(failed) > 2 * CLIENTS:
            problems.append(f"{len(failed)} requests failed, {len(late)} of them away from the kill")
        return problems
    finally:
        smtp.shutdown()
        smtp.server_close()


def run_failover(cluster):
    pg = cluster.pg = Postgres(cluster.root)
    primary, primary_port = pg.start("primary", {
        "synchronous_standby_names": "'FIRST 1 (standby1)'",
        "synchronous_commit": "on", "max_connections": "100"})
    if pg.run("pg_basebackup", "-h", "127.0.0.1", "-p", str(primary_port), "-U", "lumora",
              "-D", f"{cluster.root}/standby", "-R", "-X", "stream", "-c", "fast", "--no-sync",
              log=f"{cluster.root}/basebackup.log") != 0:
        raise Skip(f"pg_basebackup failed: {tail(f'{cluster.root}/basebackup.log', 1)}")
    standby, standby_port = pg.start("standby", {"cluster_name": "standby1",
                                                 "max_connections": "100"}, initdb=False)
    for _ in range(100):
        state = pg.psql(primary_port,
                        "SELECT sync_state FROM pg_stat_replication WHERE application_name = 'standby1'")
        if state == "sync":
            break
        time.sleep(0.1)
    else:
        raise Failed("the replica did not become a synchronous standby")

    url = (f"postgresql://lumora@127.0.0.1:{primary_port},127.0.0.1:{standby_port}/postgres"
           "?target_session_attrs=read-write")
    servers, ports = cluster.start_servers(url)
    port = cluster.start_haproxy(ports)
    print(f"run failover: primary on {primary_port}, synchronous replica on {standby_port}, "
          f"servers on {ports}, HAProxy on {port}")
    check_migrations(pg, primary_port)
    check_login_limit(port)

    stop_at, promote_at, seconds = 1.5, 2.0, 6.0
    clients, start, marks = drive(port, seconds, [
        (stop_at, "stop", lambda: pg.stop(primary, "immediate")),
        (promote_at, "promote", lambda: pg.run("pg_ctl", "-D", standby, "-w", "-t", "30",
                                                "promote"))])
    stopped, promoted = marks["stop"], marks["promote"]
    recovery = pg.psql(standby_port, "SELECT pg_is_in_recovery()")
    failed = failures_between(clients, start)
    after = answers_by_server(clients, promoted + 1.5)
    print(f"  primary stopped (immediate) at {stopped - start:.2f} s, replica promoted at "
          f"{promoted - start:.2f} s (in recovery now: {recovery}); load ran {seconds:.1f} s")
    print(f"  failed requests: {len(failed)}, from "
          + (f"{min(f[0] for f in failed) - start:.2f} s to {max(f[0] for f in failed) - start:.2f} s"
             if failed else "none"))
    print(f"  answers from 1.5 s after the promotion: {dict(sorted(after.items()))}")
    problems = verify(clients, port, pg, standby_port)
    problems += stop_servers(servers, ["s1", "s2", "s3"])
    if recovery != "f":
        problems.append("the replica was not promoted")
    if len(after) != 3:
        problems.append("not every server came back on the promoted replica")
    early = [f for f in failed if f[0] < stopped - 0.1]
    if early:
        problems.append(f"{len(early)} requests failed before the primary was stopped")
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--server", required=True, help="the lumora-server program")
    parser.add_argument("--run", choices=["kill", "failover"], required=True)
    args = parser.parse_args()

    try:
        cluster = Cluster(args.server)
    except Skip as e:
        print(f"SKIPPED: {e}")
        return SKIP
    watchdog = threading.Timer(DEADLINE_SECONDS, lambda: os.kill(os.getpid(), signal.SIGTERM))
    watchdog.daemon = True
    watchdog.start()
    def on_term(*_):
        raise Failed(f"the run was stopped (it may not take over {DEADLINE_SECONDS} s)")

    signal.signal(signal.SIGTERM, on_term)
    began = time.monotonic()
    try:
        problems = (run_kill if args.run == "kill" else run_failover)(cluster)
    except Skip as e:
        print(f"SKIPPED: {e}")
        return SKIP
    except Failed as e:
        problems = [str(e)]
    finally:
        watchdog.cancel()
        logs = {p.log: tail(p.log, 3) for p in cluster.processes}
        cluster.close()
    print(f"  took {time.monotonic() - began:.1f} s")
    if problems:
        for p in problems:
            print(f"FAILED: {p}")
        for log, text in logs.items():
            if text:
                print(f"  {os.path.basename(log)}: {text}")
        return 1
    print("PASSED: every acknowledged write was found")
    return 0


if __name__ == "__main__":
    sys.exit(main())
