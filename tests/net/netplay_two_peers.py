#!/usr/bin/python3
"""Two netplay-peer processes, host and guest, through an impairing UDP proxy on loopback: the
proxy loses a share of the datagrams each way and delays the rest by a base delay give or take a
jitter, so they also arrive out of order.

  netplay_two_peers.py PEER match FRAMES    both play FRAMES frames and end with the same hashes
  netplay_two_peers.py PEER version         a guest of another version: both end refused
  netplay_two_peers.py PEER desync AT       one side's hashes change from frame AT: both end out
                                            of step at the next hash

Options: --loss P (default 0.05), --delay-ms D (80), --jitter-ms J (20), --seed S, --timeout T,
--slowdown N (a sanitizer's factor: the time-out, the waits here and the peers' own limits grow N
times).
"""

import argparse
import heapq
import os
import random
import select
import socket
import subprocess
import sys
import tempfile
import threading
import time


class Proxy(threading.Thread):
    """Stands between the guest (which talks to its front socket) and the host."""

    def __init__(self, host_port, loss, delay_ms, jitter_ms, seed):
        super().__init__(daemon=True)
        self.front = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.front.bind(("127.0.0.1", 0))
        self.back = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.back.bind(("127.0.0.1", 0))
        for s in (self.front, self.back):
            s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1 << 20)
        self.host = ("127.0.0.1", host_port)
        self.guest = None
        self.loss, self.delay, self.jitter = loss, delay_ms / 1000, jitter_ms / 1000
        self.random = random.Random(seed)
        self.queue = []
        self.order = 0
        self.stopping = threading.Event()
        self.counts = {"to host": [0, 0], "to guest": [0, 0], "reordered": 0}
        self.last_due = {"to host": 0, "to guest": 0}

    def port(self):
        return self.front.getsockname()[1]

    def schedule(self, way, sock, to, data):
        self.counts[way][0] += 1
        if self.random.random() < self.loss:
            self.counts[way][1] += 1
            return
        due = time.monotonic() + max(0.0, self.delay + self.random.uniform(-self.jitter, self.jitter))
        if due < self.last_due[way]:
            self.counts["reordered"] += 1
        self.last_due[way] = max(self.last_due[way], due)
        heapq.heappush(self.queue, (due, self.order, sock, to, data))
        self.order += 1

    def run(self):
        while not self.stopping.is_set():
            timeout = 0.05
            if self.queue:
                timeout = max(0.0, min(timeout, self.queue[0][0] - time.monotonic()))
            ready, _, _ = select.select([self.front, self.back], [], [], timeout)
            for s in ready:
                try:
                    data, source = s.recvfrom(65536)
                except OSError:
                    continue
                if s is self.front:
                    self.guest = source
                    self.schedule("to host", self.back, self.host, data)
                elif self.guest is not None:
                    self.schedule("to guest", self.front, self.guest, data)
            now = time.monotonic()
            while self.queue and self.queue[0][0] <= now:
                _, _, sock, to, data = heapq.heappop(self.queue)
                try:
                    sock.sendto(data, to)
                except OSError:
                    pass


class Peer:
    """One netplay-peer process; its stdout lines are kept, its stderr goes to ours."""

    def __init__(self, name, argv, env):
        self.name = name
        self.lines = []
        self.process = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env)
        self.reader = threading.Thread(target=self.read, args=(self.process.stdout, True), daemon=True)
        self.errors = threading.Thread(target=self.read, args=(self.process.stderr, False), daemon=True)
        self.reader.start()
        self.errors.start()

    def read(self, stream, keep):
        for line in stream:
            line = line.rstrip("\n")
            if keep:
                self.lines.append(line)
            print("%s: %s" % (self.name, line), file=sys.stderr, flush=True)

    def wait_line(self, prefix, seconds):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            for line in self.lines:
                if line.startswith(prefix):
                    return line
            if self.process.poll() is not None and not self.reader.is_alive():
                return None
            time.sleep(0.05)
        return None

    def finish(self, seconds):
        try:
            self.process.wait(seconds)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.reader.join(5)
        self.errors.join(5)
        return self.process.returncode

    def hashes(self):
        return [l for l in self.lines if l.startswith("hash at frame ")]

    def ended(self):
        return [l[len("ended: "):] for l in self.lines if l.startswith("ended: ")]


def fail(message):
    print("FAILED: " + message, flush=True)
    sys.exit(1)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("peer")
    parser.add_argument("mode", choices=["match", "version", "desync"])
    parser.add_argument("number", nargs="?", type=int, default=0)
    parser.add_argument("--loss", type=float, default=0.05)
    parser.add_argument("--delay-ms", type=float, default=80)
    parser.add_argument("--jitter-ms", type=float, default=20)
    parser.add_argument("--seed", type=int, default=20240601)
    parser.add_argument("--timeout", type=float, default=840)
    parser.add_argument("--slowdown", type=int, default=1)
    args = parser.parse_args()
    args.timeout *= args.slowdown

    folder = tempfile.mkdtemp(prefix="netplay-")
    zip_path = os.path.join(folder, "mini-net.zip")
    if subprocess.call([args.peer, "--write-zip", zip_path]) != 0:
        fail("could not write the netplay game's zip")

    frames = args.number if args.mode == "match" else 2000
    common = ["--zip", zip_path, "--frames", str(frames), "--timeout", str(int(args.timeout)),
              "--slowdown", str(args.slowdown)]
    host_env = dict(os.environ)
    if args.mode == "desync":
        host_env["QZ3_TEST_DESYNC_AT"] = str(args.number)
    host = Peer("host", [args.peer, "--host", "0", "--seed", "11"] + common, host_env)
    port_line = host.wait_line("listening on port ", 60 * args.slowdown)
    if port_line is None:
        host.finish(5)
        fail("the host did not open its port")
    proxy = Proxy(int(port_line.split()[-1]), args.loss, args.delay_ms, args.jitter_ms, args.seed)
    proxy.start()
    guest_args = [args.peer, "--join", "127.0.0.1:%d" % proxy.port(), "--seed", "22"] + common
    if args.mode == "version":
        guest_args += ["--version", "v0.0.9-other"]
    guest = Peer("guest", guest_args, dict(os.environ))

    begun = time.monotonic()
    host_status = host.finish(args.timeout + 30)
    guest_status = guest.finish(max(10, args.timeout + 30 - (time.monotonic() - begun)))
    proxy.stopping.set()
    proxy.join(2)
    print("proxy: %s" % proxy.counts, flush=True)
    print("run: %.0f s, host %s, guest %s" % (time.monotonic() - begun, host_status, guest_status), flush=True)
    try:
        os.remove(zip_path)
        os.rmdir(folder)
    except OSError:
        pass

    if args.mode == "match":
        for p, status in ((host, host_status), (guest, guest_status)):
            if status != 0 or "finished %d frames" % frames not in p.lines:
                fail("the %s did not finish (status %s, ended %s)" % (p.name, status, p.ended()))
            if any("desync" in e for e in p.ended()):
                fail("the %s went out of step: %s" % (p.name, p.ended()))
        if not host.hashes() or host.hashes() != guest.hashes():
            fail("the hashes differ:\nhost  %s\nguest %s" % (host.hashes(), guest.hashes()))
        if not host.hashes()[-1].startswith("hash at frame %d: " % frames):
            fail("no hash of the last frame: " + host.hashes()[-1])
        if proxy.counts["to host"][1] == 0 or proxy.counts["to guest"][1] == 0 or proxy.counts["reordered"] == 0:
            fail("the proxy lost or reordered nothing: %s" % proxy.counts)
        print("ok: %d frames, equal hashes (%s)" % (frames, host.hashes()[-1]), flush=True)
    elif args.mode == "version":
        own = "v0.1.7-online-preview"
        expected = {
            "host": "Your opponent has v0.0.9-other, you have %s: you both need the same version." % own,
            "guest": "The host has %s, you have v0.0.9-other: you both need the same version." % own,
        }
        for p, status in ((host, host_status), (guest, guest_status)):
            if p.ended() != [expected[p.name]] or status != 1:
                fail("the %s ended with %s (status %s)" % (p.name, p.ended(), status))
        print("ok: both refused", flush=True)
    else:
        at = (args.number + 119) // 120 * 120
        text = "The match went out of step (a desync) at frame %d." % at
        for p in (host, guest):
            if p.ended() != [text]:
                fail("the %s ended with %s, not %s" % (p.name, p.ended(), text))
        print("ok: both out of step at frame %d" % at, flush=True)


if __name__ == "__main__":
    main()
