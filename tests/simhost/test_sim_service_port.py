"""The simulator service's port, as scripts/sim-service starts the service on it:

- a port that a connection lately used as its own (client) port, now in TIME-WAIT, with
  nothing listening there: the service starts on it;
- a port another program listens on: the service refuses, and sim-service says why and how
  to choose another port (QORV_SIM_PORT); a second service on the port of a running one
  refuses too, so one port never has two services.

    test_sim_service_port.py --service QorvSimService.exe --prefix <the services' Wine prefix>
"""
import argparse
import os
import socket
import subprocess
import sys
import threading
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))
SIM = os.path.join(ROOT, "scripts", "sim-service")
ARGS = None
TIME_WAIT = "06"    # the state's number in /proc/net/tcp


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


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


class Holder:
    """Another program listening on 127.0.0.1:port: one that takes each connection and closes
    it, or one that never takes any."""

    def __init__(self, port, accepting):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", port))
        self.sock.listen(8)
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


class SimServicePortTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.env = dict(os.environ, QORV_SIM_SERVICE=ARGS.service, QORV_SIM_WINEPREFIX=ARGS.prefix)
        cls.env.pop("DISPLAY", None)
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

    def port(self):
        port = free_port()
        self.ports.append(port)
        return port

    def sim(self, port, *args):
        return subprocess.run([SIM] + list(args), env=dict(self.env, QORV_SIM_PORT=str(port)), capture_output=True,
                              text=True, timeout=300, stdin=subprocess.DEVNULL)

    def service_directly(self, port):
        """QorvSimService.exe started by hand on the port: its exit code and words."""
        env = dict(self.env, WINEPREFIX=ARGS.prefix)
        out = subprocess.run(["/usr/lib/wine/wine64", ARGS.service, "--port", str(port)], env=env,
                             capture_output=True, text=True, errors="replace", timeout=300,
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

    def assert_refused_with_reason(self, out, port):
        words = out.stdout + out.stderr
        self.assertNotEqual(0, out.returncode, words)
        self.assertIn("another program listens on 127.0.0.1:%d" % port, words)
        self.assertRegex(words, r"QORV_SIM_PORT=\d+ scripts/run")
        self.assertNotIn("ended at start", words)

    def test_a_port_a_connection_lately_had_as_its_own(self):
        port = self.port()
        leave_time_wait(port)
        self.assertTrue(time_wait_on(port), "the fixture: 127.0.0.1:%d in TIME-WAIT" % port)
        out = self.sim(port, "start")
        self.assertEqual(0, out.returncode, out.stdout + out.stderr)
        self.assertIn("sim-service: running on port %d" % port, out.stdout)
        # It listens there and answers as the service.
        self.assertIn("port=%d" % port, self.sim(port, "cmd", "service status").stdout)
        self.assertEqual("ok", self.sim(port, "cmd", "reset").stdout.strip())

    def test_a_port_another_program_listens_on(self):
        for accepting in (True, False):
            with self.subTest(holder="takes each connection and closes it" if accepting else "takes none"):
                port = self.port()
                holder = Holder(port, accepting)
                try:
                    self.assert_refused_with_reason(self.sim(port, "start"), port)
                    self.assertEqual([], self.services_on(port), "no service left on the port")
                    code, words = self.service_directly(port)
                    self.assertEqual(1, code, words)
                    self.assertIn("cannot listen on 127.0.0.1:%d: another program listens there" % port, words)
                finally:
                    holder.close()

    def test_one_port_one_service(self):
        port = self.port()
        out = self.sim(port, "start")
        self.assertEqual(0, out.returncode, out.stdout + out.stderr)
        first = self.services_on(port)
        self.assertEqual(1, len(first), first)
        code, words = self.service_directly(port)
        self.assertEqual(1, code, words)
        self.assertIn("cannot listen on 127.0.0.1:%d: another program listens there" % port, words)
        out = self.sim(port, "start")
        self.assertEqual(0, out.returncode, out.stdout + out.stderr)
        self.assertIn("already running on port %d" % port, out.stdout)
        self.assertEqual(first, self.services_on(port))


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--service", required=True)
    parser.add_argument("--prefix", required=True)
    ARGS, rest = parser.parse_known_args()
    ARGS.prefix = os.path.abspath(ARGS.prefix)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
