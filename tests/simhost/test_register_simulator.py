"""scripts/register-simulator leaves a registration in place without writing it (read from the
prefix's registry file while no Wine server of the prefix runs, asked of the server while one
does), and is never wrong about it: after another registration (the system's locator), with
the server gone or still running with the change not yet in the file, it writes its own.

    test_register_simulator.py --prefix <a Wine prefix of the test's own>
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))
REGISTER = os.path.join(ROOT, "scripts", "register-simulator")
KEY = r"HKLM\Software\Classes\CLSID\{4590F811-1D3A-11D0-891F-00AA004B2E24}\InprocServer32"
ARGS = None


class RegisterSimulatorTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.env = dict(os.environ, QORV_WINEPREFIX=ARGS.prefix, WINEPREFIX=ARGS.prefix, WINEDEBUG="-all")
        cls.env.pop("DISPLAY", None)
        subprocess.run([os.path.join(ROOT, "scripts", "wine-prefix")], env=cls.env, check=True, capture_output=True,
                       timeout=300)
        cls.dir = tempfile.mkdtemp(prefix="qorv-register-")
        cls.dlls = {}
        for view in ("64", "32"):
            os.makedirs(os.path.join(cls.dir, view))
            cls.dlls[view] = os.path.join(cls.dir, view, "QorvSimLocator.dll")
            open(cls.dlls[view], "w").close()

    @classmethod
    def tearDownClass(cls):
        subprocess.run(["wineserver", "-k"], env=cls.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        shutil.rmtree(cls.dir, ignore_errors=True)

    def windows_path(self, view):
        return "Z:" + self.dlls[view].replace("/", "\\")

    def register(self, *args):
        out = subprocess.run([REGISTER] + list(args), env=self.env, capture_output=True, text=True, timeout=300)
        self.assertEqual(0, out.returncode, out.stdout + out.stderr)
        return out.stdout

    def ours(self):
        return self.register("--dll64", self.dlls["64"], "--dll32", self.dlls["32"])

    def assert_written(self, out):
        for view in ("64", "32"):
            self.assertIn("%s-bit view -> %s\n" % (view, self.windows_path(view)), out)
            self.assertNotIn("(already)", out)

    def assert_left(self, out):
        for view in ("64", "32"):
            self.assertIn("%s-bit view -> %s (already)" % (view, self.windows_path(view)), out)

    def assert_in_registry(self):
        for view in ("64", "32"):
            out = subprocess.run(["/usr/lib/wine/wine64", "reg", "query", KEY, "/ve", "/reg:" + view], env=self.env,
                                 capture_output=True, text=True, errors="replace", timeout=300)
            self.assertIn(self.windows_path(view), out.stdout, view)

    def server(self, *args):
        # Nothing of it kept open here: a server started now outlives the call.
        subprocess.run(["wineserver"] + list(args), env=self.env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)

    def test_without_a_running_server_the_file_tells(self):
        self.server("-k")
        self.ours()
        self.server("-w")
        self.assert_left(self.ours())
        self.register("--system")
        self.server("-w")
        self.assert_written(self.ours())
        self.server("-w")
        self.assert_in_registry()

    def test_with_a_running_server_the_server_tells(self):
        self.server("-k")
        self.ours()
        self.server("-w")
        # A server that stays: the system's locator is written to it, not yet to the file.
        self.server("-p")
        try:
            self.register("--system")
            self.assert_written(self.ours())
            self.assert_left(self.ours())
            self.assert_in_registry()
        finally:
            self.server("-k")


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--prefix", required=True)
    ARGS, rest = parser.parse_known_args()
    ARGS.prefix = os.path.abspath(ARGS.prefix)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
