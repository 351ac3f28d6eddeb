"""A network namespace of the test's own for everything that may send a Wake-on-LAN broadcast,
and the capture of what arrives there. Nothing reaches the machine's own network.

The namespace holds one veth pair: veth0 (10.77.0.1/24) with the neighbour entry
10.77.0.2 -> 00:1A:2B:3C:4D:5E and the route of 255.255.255.255, and veth1, where a packet
socket captures every UDP datagram to port 40000 that comes out of veth0. Wine makes its
sockets in its wineserver, so the programs run with a wineserver of their own started in the
namespace: a private server directory (tmpfs over /tmp/.wine-<uid> in a mount namespace of the
run) and private prefixes (own_prefixes) for the programs and for a simulator service. The
prefixes are what makes the server the run's own: Debian's Wine keeps the name of a prefix's
server directory in the prefix itself, under /tmp, and a process in a prefix whose server
runs outside (the user's simulator service, say) joins that server, outside the namespace.

    wake_netns.py gtest --exe power_test.exe --work DIR --filter F --packets N --mac HEX --source-port P
        runs the test program's tests F inside, then checks that exactly N wake-up packets for
        the MAC, from source port P to 255.255.255.255:40000, were captured and nothing else.

    from wake_netns import run_inside, Capture, NEIGHBOUR
        run_inside(argv, env): argv inside a new namespace (and private wineserver directory);
        its exit code. Skipped (77) when namespaces cannot be made here.
        own_prefixes(folder): inside, the programs' and the simulator service's prefixes in folder.

Exit 77 (skipped) with the reason when this is not root, namespaces are not permitted, or the
test program cannot run on this machine.
"""
import argparse
import os
import socket
import struct
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))
SKIP = 77
NEIGHBOUR = "10.77.0.2"
NEIGHBOUR_MAC = "00:1A:2B:3C:4D:5E"
WAKE_PORT = 40000
END = b"qorv-capture-end"
INSIDE = "QORV_WAKE_NETNS"


class Skip(Exception):
    pass


def _ip(*args):
    subprocess.run(["ip"] + list(args), check=True, capture_output=True)


def cannot_run_reason():
    if os.geteuid() != 0:
        return "creating a network namespace needs root"
    for tool in ("ip", "unshare", "mount"):
        if subprocess.run(["sh", "-c", "command -v " + tool], capture_output=True).returncode != 0:
            return "no %s here" % tool
    return None


def run_inside(argv, env=None):
    """Runs argv in a namespace made for it (and a private wineserver directory); returns its
    exit code, or 77 with the reason printed when no namespace can be made here."""
    reason = cannot_run_reason()
    if reason:
        print("skipped: " + reason, file=sys.stderr)
        return SKIP
    ns = "qorv-wake-%d" % os.getpid()
    # An interrupt at any point after the namespace is made still removes it.
    try:
        if subprocess.run(["ip", "netns", "add", ns], capture_output=True).returncode != 0:
            print("skipped: ip netns is not permitted here", file=sys.stderr)
            return SKIP
        _ip("-n", ns, "link", "set", "lo", "up")
        _ip("-n", ns, "link", "add", "veth0", "type", "veth", "peer", "name", "veth1")
        _ip("-n", ns, "addr", "add", "10.77.0.1/24", "dev", "veth0")
        _ip("-n", ns, "link", "set", "veth0", "up")
        _ip("-n", ns, "link", "set", "veth1", "up")
        _ip("-n", ns, "neigh", "replace", NEIGHBOUR, "lladdr", NEIGHBOUR_MAC, "dev", "veth0", "nud", "permanent")
        _ip("-n", ns, "route", "add", "255.255.255.255/32", "dev", "veth0")
        child_env = dict(env if env is not None else os.environ)
        child_env[INSIDE] = "1"
        child_env["QORV_WAKE_NEIGHBOUR"] = NEIGHBOUR
        # A wineserver of the run's own: its socket directory is private to this mount namespace.
        wrapper = ('d=/tmp/.wine-$(id -u); mkdir -p "$d" && '
                   'mount -t tmpfs -o mode=0700 qorv-wake "$d" && exec "$@"')
        return subprocess.run(["ip", "netns", "exec", ns, "unshare", "--mount", "--propagation", "private",
                               "sh", "-c", wrapper, "sh"] + list(argv), env=child_env).returncode
    finally:
        # Whatever still runs in the namespace was started by this run.
        out = subprocess.run(["ip", "netns", "pids", ns], capture_output=True, text=True)
        for pid in out.stdout.split():
            try:
                os.kill(int(pid), 9)
            except (ProcessLookupError, ValueError):
                pass
        subprocess.run(["ip", "netns", "del", ns], capture_output=True)


def inside():
    return bool(os.environ.get(INSIDE))


def own_prefixes(folder):
    """Inside the namespace: Wine prefixes of the run's own, in `folder`, for the programs
    (QORV_WINEPREFIX) and for a simulator service (QORV_SIM_WINEPREFIX), so that their servers
    start here. Never one that a process outside may use."""
    if not inside():
        raise RuntimeError("own_prefixes outside the namespace")
    os.environ["QORV_WINEPREFIX"] = os.path.join(folder, "wineprefix")
    os.environ["QORV_SIM_WINEPREFIX"] = os.path.join(folder, "wineprefix-sim")


class Capture:
    """Inside the namespace: records the UDP datagrams to port 40000 arriving on veth1."""

    def __init__(self, path):
        self.path = path
        self.log = path + ".log"
        with open(self.log, "w") as log:
            self.proc = subprocess.Popen([sys.executable, os.path.abspath(__file__), "capture", "veth1", path],
                                         stdout=log, stderr=subprocess.STDOUT)
        end = time.monotonic() + 20
        while not self._log_says("ready"):
            if self.proc.poll() is not None or time.monotonic() > end:
                raise RuntimeError("the capture did not start: " + self._log_text())
            time.sleep(0.05)

    def _log_text(self):
        with open(self.log) as f:
            return f.read()

    def _log_says(self, word):
        return word in self._log_text()

    def lines(self):
        """What has been captured so far."""
        if not os.path.exists(self.path):
            return []
        with open(self.path) as f:
            return [line.split() for line in f.read().splitlines() if line]

    def finish(self):
        """Ends the capture once everything sent before has arrived (veth keeps the order):
        the marker goes the same way as the broadcasts. Returns the captured datagrams as
        (source, destination, payload hex)."""
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
            s.sendto(END, (NEIGHBOUR, WAKE_PORT))
        try:
            self.proc.wait(30)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            raise RuntimeError("the capture did not see its end marker: " + self._log_text())
        if self.proc.returncode != 0:
            raise RuntimeError("the capture failed: " + self._log_text())
        return [tuple(line) for line in self.lines()]

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


def wake_packet(mac_hex):
    return "ff" * 6 + mac_hex.lower() * 16


def capture_main(iface, path):
    s = socket.socket(socket.AF_PACKET, socket.SOCK_RAW, socket.htons(0x0003))
    s.bind((iface, 0))
    s.settimeout(280)
    print("ready", flush=True)
    with open(path, "w") as out:
        while True:
            try:
                frame, address = s.recvfrom(65536)
            except socket.timeout:
                print("capture: no end marker", file=sys.stderr)
                return 1
            if address[2] == socket.PACKET_OUTGOING or frame[12:14] != b"\x08\x00":
                continue
            ip = frame[14:]
            if ip[9] != 17:   # UDP only
                continue
            header = (ip[0] & 0x0F) * 4
            source, destination = socket.inet_ntoa(ip[12:16]), socket.inet_ntoa(ip[16:20])
            sport, dport, length = struct.unpack("!HHH", ip[header:header + 6])
            if dport != WAKE_PORT:
                continue
            payload = ip[header + 8:header + length]
            if payload == END:
                return 0
            out.write("%s:%d %s:%d %s\n" % (source, sport, destination, dport, payload.hex()))
            out.flush()


def gtest_main(args):
    if not inside():
        return run_inside([sys.executable, os.path.abspath(__file__), "gtest"] + sys.argv[2:])
    os.makedirs(args.work, exist_ok=True)
    own_prefixes(args.work)
    env = dict(os.environ)
    capture = Capture(os.path.join(args.work, "captured.txt"))
    try:
        rc = subprocess.run([os.path.join(ROOT, "scripts", "wine-run"), args.exe, "--gtest_brief=1",
                             "--gtest_filter=" + args.filter], env=env).returncode
        # Settled before the next run reuses the prefix.
        subprocess.run(["bash", "-c", 'source "$1/scripts/wine-env" && wineserver -w', "bash", ROOT], env=env, timeout=60)
        got = capture.finish()
    finally:
        capture.stop()
    if rc == SKIP:
        # wine-run's word for a program that cannot run on this machine (a 32-bit one where
        # the kernel does not execute 32-bit code): skipped, like everywhere else.
        print("skipped: the test program cannot run here (wine-run answered %d)" % SKIP, file=sys.stderr)
        return SKIP
    if rc != 0:
        print("the tests failed inside the namespace (%d)" % rc, file=sys.stderr)
        return 1
    expected = [("10.77.0.1:%d" % args.source_port, "255.255.255.255:%d" % WAKE_PORT, wake_packet(args.mac))]
    expected *= args.packets
    if got != expected:
        print("captured datagrams differ from the expected %d:" % args.packets, file=sys.stderr)
        for line in got:
            print("  got      %s" % " ".join(line), file=sys.stderr)
        print("  expected %s x %d" % (" ".join(expected[0]) if expected else "nothing", args.packets), file=sys.stderr)
        return 1
    print("wake-on-lan: %d packet(s) for %s from port %d, captured in the namespace, nothing else"
          % (args.packets, args.mac, args.source_port))
    return 0


def main():
    if len(sys.argv) >= 4 and sys.argv[1] == "capture":
        return capture_main(sys.argv[2], sys.argv[3])
    parser = argparse.ArgumentParser()
    parser.add_argument("command", choices=["gtest"])
    parser.add_argument("--exe", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--filter", required=True)
    parser.add_argument("--packets", type=int, required=True)
    parser.add_argument("--mac", required=True)
    parser.add_argument("--source-port", type=int, required=True)
    return gtest_main(parser.parse_args())


if __name__ == "__main__":
    sys.exit(main())
