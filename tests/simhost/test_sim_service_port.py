"""The simulator service's addresses and port, as scripts/sim-service starts the service: it
listens on 127.0.0.1 and on the demo remote machine's 127.0.0.2, one port for both.

- a port in use on an address though nothing listens there (a connection that ended lately
  had it as its own and is in TIME-WAIT, or here a socket only bound there, which the test
  lets go when it has seen the wait): the service waits for it, on each address, and starts
  once it is free;
- a port another program listens on, on either address: the service refuses, and
  sim-service says why and suggests a port free on both; a second service on the port of a
  running one refuses too, so one port never has two services.

    test_sim_service_port.py --service QorvSimService.exe --prefix <the services' Wine prefix>
"""
import argparse
import os
import queue
import re
import socket
import subprocess
import sys
import threading
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))
SIM = os.path.join(ROOT, "scripts", "sim-service")
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
from qorv_e2e import free_port, port_free  # noqa: E402
ARGS = None
TIME_WAIT = "06"    # the state's number in /proc/net/tcp
ADDRESSES = ("127.0.0.1", "127.0.0.2")    # the service's at its start


def time_wait_on(port):
    """Whether a connection whose own port on 127.0.0.1 is this one is in TIME-WAIT."""
    with open("/proc/net/tcp") as f:
        for line in f.readlines()[1:]:
            local, state = line.split()[1], line.split()[3]
            if local == "0100007F:%04X" % port and state == TIME_WAIT:
                return True
    return False


def leave_time_wait(port):
    """A connection from 127.0.0.1:port to a listener elsewhere, closed by this side first: the
    port stays in TIME-WAIT as the client's, for a minute."""
    with socket.socket() as server:
        server.bind(("127.0.0.1", 0))
        server.listen(1)
        client = socket.socket()
        client.bind(("127.0.0.1", port))
        client.connect(server.getsockname())
        peer, _ = server.accept()
        client.close()
        peer.recv(1)     # the client's end
        peer.close()


def bound(address, port):
    """A socket bound to address:port that does not listen: the port is in use there, and
    connecting is refused, as in TIME-WAIT, until it is closed."""
    s = socket.socket()
    s.bind((address, port))
    return s


class Holder:
    """Another program listening on address:port: one that takes each connection and closes
    it, or one that never takes any."""

    def __init__(self, address, port, accepting):
        self.sock = socket.socket()
        self.sock.bind((address, port))
        self.sock.listen(16)
        self.stop = False
        if accepting:
            threading.Thread(target=self.serve, daemon=True).start()

    def serve(self):
        while not self.stop:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            conn.close()

    def close(self):
        self.stop = True
        self.sock.close()


class Output:
    """The lines of a command still running, as they come."""

    def __init__(self, proc):
        self.proc = proc
        self.lines = queue.Queue()
        self.seen = []
        threading.Thread(target=self.read, daemon=True).start()

    def read(self):
        for line in self.proc.stdout:
            self.lines.put(line)
        self.lines.put(None)

    def wait_for(self, text):
        """Whether a line holding text comes before the command's output ends (bounded, so
        that a broken start fails the test instead of hanging it)."""
        while True:
            try:
                line = self.lines.get(timeout=300)
            except queue.Empty:
                return False
            if line is None:
                self.lines.put(None)
                return False
            self.seen.append(line)
            if text in line:
                return True

    def rest(self):
        """The command's exit code and all it wrote."""
        self.proc.wait(timeout=300)
        self.wait_for("\0")
        self.proc.stdout.close()
        return self.proc.returncode, "".join(self.seen)


class SimServicePortTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.env = dict(os.environ, QORV_SIM_SERVICE=ARGS.service, QORV_SIM_WINEPREFIX=ARGS.prefix)
        cls.env.pop("DISPLAY", None)
        cls.env.pop("QORV_SIM_REMOTE", None)
        subprocess.run([os.path.join(ROOT, "scripts", "wine-prefix")], env=dict(cls.env, QORV_WINEPREFIX=ARGS.prefix),
                       check=True, capture_output=True, timeout=300)
        cls.ports = []

    @classmethod
    def tearDownClass(cls):
        for port in cls.ports:
            subprocess.run([SIM, "stop"], env=dict(cls.env, QORV_SIM_PORT=str(port)), capture_output=True,
                           timeout=120)
            try:
                os.remove(os.path.join(ROOT, "build", "sim-service", "%d.log" % port))
            except OSError:
                pass
        subprocess.run(["wineserver", "-k"], env=dict(cls.env, WINEPREFIX=ARGS.prefix), capture_output=True)

    def port(self, count=1):
        port = free_port(count)
        self.ports.append(port)
        return port

    def sim(self, port, *args):
        return subprocess.run([SIM] + list(args), env=dict(self.env, QORV_SIM_PORT=str(port)), capture_output=True,
                              text=True, timeout=300, stdin=subprocess.DEVNULL)

    def start_running(self, port):
        """scripts/sim-service start, its output read while it runs."""
        return Output(subprocess.Popen([SIM, "start"], env=dict(self.env, QORV_SIM_PORT=str(port)), text=True,
                                       stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT))

    def service_directly(self, port):
        """QorvSimService.exe started by hand on the port: its exit code and words."""
        env = dict(self.env, WINEPREFIX=ARGS.prefix)
        out = subprocess.run(["/usr/lib/wine/wine64", ARGS.service, "--port", str(port)], env=env,
                             capture_output=True, text=True, errors="replace", timeout=120,
                             stdin=subprocess.DEVNULL)
        return out.returncode, out.stdout + out.stderr

    def services_on(self, port):
        found = []
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open("/proc/%s/cmdline" % pid, "rb") as f:
                    args = f.read().split(b"\0")
            except OSError:
                continue
            if any(a.endswith(b"QorvSimService.exe") for a in args) and str(port).encode() in args:
                found.append(int(pid))
        return found

    def test_a_port_held_on_each_address_is_waited_for_then_one_port_one_service(self):
        port = self.port()
        holds = {address: bound(address, port) for address in ADDRESSES}
        try:
            start = self.start_running(port)
            # The service waits on 127.0.0.1 first, then on the remote machine's address.
            for address in ADDRESSES:
                self.assertTrue(start.wait_for("%s:%d is in use, though nothing listens there" % (address, port)),
                                "".join(start.seen))
                holds.pop(address).close()
        finally:
            for hold in holds.values():
                hold.close()
        code, words = start.rest()
        self.assertEqual(0, code, words)
        self.assertIn("sim-service: running on port %d" % port, words)
        # It listens on both and answers as the service.
        self.assertIn("port=%d remote=127.0.0.2 addresses=127.0.0.1,127.0.0.2" % port,
                      self.sim(port, "status").stdout)
        self.assertEqual("ok", self.sim(port, "cmd", "reset").stdout.strip())

        # One port, one service.
        first = self.services_on(port)
        self.assertEqual(1, len(first), first)
        code, words = self.service_directly(port)
        self.assertEqual(1, code, words)
        self.assertIn("cannot listen on 127.0.0.1:%d: another program listens there" % port, words)
        out = self.sim(port, "start")
        self.assertEqual(0, out.returncode, out.stdout + out.stderr)
        self.assertIn("already running on port %d" % port, out.stdout)
        self.assertEqual(first, self.services_on(port))

    def test_a_port_a_connection_lately_had_as_its_own_is_waited_for(self):
        port = self.port()
        leave_time_wait(port)
        self.assertTrue(time_wait_on(port), "the fixture: 127.0.0.1:%d in TIME-WAIT" % port)
        start = self.start_running(port)
        self.assertTrue(start.wait_for("127.0.0.1:%d is in use, though nothing listens there" % port),
                        "".join(start.seen))
        # Its end is a minute away: the wait is seen, the service stopped.
        self.sim(port, "stop")
        self.assertNotEqual(0, start.rest()[0])
        self.assertEqual([], self.services_on(port))

    def test_a_port_another_program_listens_on(self):
        for address in ADDRESSES:
            for accepting in (True, False):
                with self.subTest(address=address, holder="takes each connection and closes it" if accepting
                                  else "takes none"):
                    # The next port is another program's on the remote machine's address: no
                    # port to suggest.
                    port = self.port(2)
                    holders = [Holder(address, port, accepting), Holder("127.0.0.2", port + 1, True)]
                    try:
                        out = self.sim(port, "start")
                        words = out.stdout + out.stderr
                        self.assertNotEqual(0, out.returncode, words)
                        self.assertIn("another program listens on %s:%d" % (address, port), words)
                        self.assertNotIn("ended at start", words)
                        suggested = re.search(r"QORV_SIM_PORT=(\d+) scripts/run", words)
                        self.assertTrue(suggested, words)
                        self.assertNotIn(int(suggested.group(1)), (port, port + 1), words)
                        self.assertTrue(port_free(int(suggested.group(1))), words)
                        self.assertEqual([], self.services_on(port), "no service left on the port")

                        status = self.sim(port, "status")
                        self.assertEqual((3, "not running (port %d)" % port),
                                         (status.returncode, status.stdout.strip()))

                        code, words = self.service_directly(port)
                        self.assertEqual(1, code, words)
                        self.assertIn("not started: cannot listen on %s:%d: another program listens there"
                                      % (address, port), words)
                    finally:
                        for holder in holders:
                            holder.close()


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--service", required=True)
    parser.add_argument("--prefix", required=True)
    ARGS, rest = parser.parse_known_args()
    ARGS.prefix = os.path.abspath(ARGS.prefix)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
