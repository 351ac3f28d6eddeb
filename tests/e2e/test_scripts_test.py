"""scripts/test's own behaviour, in seconds: the real script, with stand-ins for cmake, ctest and
the tests it runs (and for Xvfb where a case needs it) first on its PATH. A stand-in test makes
a folder in the temporary folder and a process in a session of its own, cleans up nothing (as a
test that ctest's timeout killed) and, asked to, holds until interrupted or ignores an INT.

- Started with INT (and TERM) ignored, as `scripts/test &` in a script or nohup starts it: an
  INT (a TERM) to it alone stops it; no further test starts.
- A test slow to end: the clean-up says what it waits for, and a second Ctrl-C ends it at once.
- A Ctrl-C while its display starts leaves no display.
- Whichever way it ends, nothing it started is left and its temporary folder is empty.
- One run per tree: a second scripts/test, a ctest started by hand, and a scripts/test while
  such a ctest runs are refused, with the reason.
- The build lines of scripts/test and scripts/run come one by one as the build prints them,
  with the tree they are for.

    test_scripts_test.py --tree build/x86_64    (the tree a ctest is started in by hand)
"""
import argparse
import os
import re
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

# ---- the stand-ins ----------------------------------------------------------------------------

def wait_file(path, what):
    end = time.monotonic() + 60
    while not os.path.exists(path):
        if time.monotonic() > end:
            sys.exit("stand-in: nobody made %s (%s)" % (path, what))
        time.sleep(0.05)


def said(path):
    with open(path + ".new", "w") as f:
        f.write(str(os.getpid()))
    os.rename(path + ".new", path)


def standin_cmake(args):
    if "--build" in args:
        print("[ 50%] Building CXX object standin.obj", flush=True)
        if os.environ.get("STANDIN_BUILD_GATE"):
            wait_file(os.environ["STANDIN_BUILD_GATE"], "the build's gate")
        print("[100%] Linking CXX executable standin.exe", flush=True)
    return 0


def standin_ctest(args):
    """As ctest: an INT ends it (unless ignored from its start), its tests get the signals'
    defaults, in its process group."""
    if signal.getsignal(signal.SIGINT) is signal.default_int_handler:
        signal.signal(signal.SIGINT, signal.SIG_DFL)
    modes = os.environ["STANDIN_TESTS"].split(",")
    failed = 0
    for number, mode in enumerate(modes, 1):
        print("    Start %2d: standin_%s" % (number, mode), flush=True)
        code = subprocess.run([sys.executable, os.path.abspath(__file__), "standin", "test", mode],
                              preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL)).returncode
        failed += code != 0
        print("%d/%d Test #%d: standin_%s ... %s" % (number, len(modes), number, mode,
                                                     "Passed" if code == 0 else "Failed"), flush=True)
    return 1 if failed else 0


def standin_test(mode):
    tempfile.mkdtemp(prefix="qorv-standin-")
    if mode == "quick":
        return 0
    subprocess.Popen(["sleep", "300"], start_new_session=True)
    if mode == "stubborn":
        signal.signal(signal.SIGINT, signal.SIG_IGN)
    said(os.environ["STANDIN_READY"])
    time.sleep(120)
    return 1


def standin_xvfb(args):
    if os.environ.get("STANDIN_XVFB_GATE"):
        said(os.environ["STANDIN_XVFB_READY"])
        wait_file(os.environ["STANDIN_XVFB_GATE"], "the display's gate")
    os.execv("/usr/bin/Xvfb", ["Xvfb"] + args)


def standin(argv):
    role, args = argv[0], argv[1:]
    if role == "cmake":
        return standin_cmake(args)
    if role == "ctest":
        return standin_ctest(args)
    if role == "test":
        return standin_test(args[0])
    return standin_xvfb(args)


if __name__ == "__main__" and sys.argv[1:2] == ["standin"]:
    sys.exit(standin(sys.argv[2:]))   # as the program it stands for: nothing of the bed

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from qorv_e2e import SCRIPTS, at_exit, marked_processes, scratch_folder, wait_for  # noqa: E402

ARGS = None
TEST = os.path.join(SCRIPTS, "test")
BOUND = 30      # seconds within which a run ends once told; a run that waits would take a minute or more


# ---- the runs -----------------------------------------------------------------------------------

def alive(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except (OSError, IndexError):
        return False


class Run:
    """A command started in a session of its own (a terminal's Ctrl-C reaches its group), with
    signals ignored from its start if asked; its output and error, line by line."""

    def __init__(self, argv, env, ignored=()):
        def prepare():
            for sig in ignored:
                signal.signal(sig, signal.SIG_IGN)
        self.proc = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT, text=True, start_new_session=True,
                                     preexec_fn=prepare)
        self.pid = self.proc.pid
        self.lines = []
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        at_exit(self.kill)

    def _read(self):
        for line in self.proc.stdout:
            self.lines.append(line)

    def text(self):
        return "".join(self.lines)

    def wait_line(self, pattern, timeout=BOUND, after=0):
        """The index of the first line from `after` on that matches."""
        def find():
            for i, line in enumerate(self.lines[after:], after):
                if re.search(pattern, line):
                    return i + 1
            return None
        return wait_for(find, timeout, what="%r in: %s" % (pattern, self.text())) - 1

    def ended(self, timeout=BOUND):
        """Its exit code, once it has ended within `timeout`."""
        try:
            code = self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError("still running %d s later: %s" % (timeout, self.text()))
        self.reader.join(10)
        return code

    def kill(self):
        """Ends it if still running (told first, as a scripts/test ends its tests), and whatever
        of a scripts/test's it left."""
        if self.proc.poll() is None:
            os.kill(self.pid, signal.SIGTERM)
            try:
                self.proc.wait(BOUND)
            except subprocess.TimeoutExpired:
                os.killpg(self.pid, signal.SIGKILL)
                self.proc.wait()
        for pid in marked_processes(self.pid):
            os.kill(pid, signal.SIGKILL)


class ScriptsTestTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = scratch_folder("qorv-scripts-test-")
        cls.bin = os.path.join(cls.scratch, "bin")
        os.mkdir(cls.bin)
        for name in ("cmake", "ctest", "Xvfb"):
            path = os.path.join(cls.bin, name)
            with open(path, "w") as f:
                f.write('#!/bin/sh\nexec "%s" "%s" standin %s "$@"\n' % (sys.executable, os.path.abspath(__file__), name))
            os.chmod(path, 0o755)
        cls.count = 0

    def place(self, name):
        """A path of this case's own, nothing there yet."""
        type(self).count += 1
        return os.path.join(self.scratch, "%s-%d" % (name, self.count))

    def scripts_test(self, tests, ignored=(), **env):
        """scripts/test with the stand-ins, running stand-in tests of these modes, with a
        temporary folder of its own (.tmp), empty; .ready: where a holding test says it holds."""
        tmp = self.place("tmp")
        os.mkdir(tmp)
        ready = self.place("ready")
        env = dict(os.environ, PATH=self.bin + ":" + os.environ["PATH"], TMPDIR=tmp, STANDIN_TESTS=tests,
                   STANDIN_READY=ready, QORV_TEST_ARCHS="x86_64", QORV_JOBS="1", **env)
        env.pop("DISPLAY", None)
        run = Run([TEST], env, ignored)
        run.tmp, run.ready = tmp, ready
        return run

    def held(self, run):
        wait_for(lambda: os.path.exists(run.ready) or run.proc.poll() is not None, 120,
                 what="the stand-in test to hold")
        self.assertTrue(os.path.exists(run.ready), run.text())
        return len(run.lines)

    def display_of(self, run):
        out = subprocess.run(["pgrep", "-P", str(run.pid), "-x", "Xvfb"], capture_output=True, text=True)
        return [int(pid) for pid in out.stdout.split()]

    def assert_nothing_left(self, run, displays, what):
        wait_for(lambda: not any(alive(pid) for pid in displays), 10, what="its display to end " + what)
        self.assertEqual([], marked_processes(run.pid), "processes of the run left " + what)
        self.assertEqual([], os.listdir(run.tmp), "left in the run's temporary folder " + what)

    # --- interrupts ---------------------------------------------------------------------------

    def test_a_run_started_with_interrupts_ignored_stops_at_one(self):
        for how, ignored, sig in (("INT ignored, an INT to it alone", (signal.SIGINT,), signal.SIGINT),
                                  ("INT and TERM ignored, a TERM to it alone", (signal.SIGINT, signal.SIGTERM),
                                   signal.SIGTERM)):
            with self.subTest(how):
                run = self.scripts_test("hold,quick", ignored)
                before = self.held(run)
                displays = self.display_of(run)
                os.kill(run.pid, sig)
                self.assertNotEqual(0, run.ended(), run.text())
                self.assertIn("test: interrupted; no further test starts", run.text())
                self.assertEqual([], [l for l in run.lines[before:] if "Start" in l], run.text())
                self.assert_nothing_left(run, displays, "after " + how)

    def test_a_second_ctrl_c_ends_a_test_slow_to_end_at_once(self):
        run = self.scripts_test("stubborn,quick")
        before = self.held(run)
        displays = self.display_of(run)
        os.killpg(run.pid, signal.SIGINT)
        said = run.wait_line(r"^test: waiting .* for the tests still running .*: test_scripts_test\.py", after=before)
        # The test ignores it: the run would wait for it a minute.
        os.killpg(run.pid, signal.SIGINT)
        self.assertNotEqual(0, run.ended(), run.text())
        self.assertEqual([], [l for l in run.lines[before:] if "Start" in l], run.text())
        self.assertIn("test: ending everything of this run at once", "".join(run.lines[said:]))
        self.assert_nothing_left(run, displays, "after a second Ctrl-C")

    def test_a_ctrl_c_while_the_display_starts_leaves_no_display(self):
        ready, gate = self.place("xvfb-ready"), self.place("xvfb-gate")
        # Never opened: the stand-in ends after a minute unless the run ends it.
        run = self.scripts_test("quick", STANDIN_XVFB_READY=ready, STANDIN_XVFB_GATE=gate)
        wait_for(lambda: os.path.exists(ready) or run.proc.poll() is not None, 120, what="the display to start")
        self.assertTrue(os.path.exists(ready), run.text())
        with open(ready) as f:
            display = int(f.read())
        os.killpg(run.pid, signal.SIGINT)
        self.assertNotEqual(0, run.ended(), run.text())
        self.assertNotIn("Start", run.text())
        self.assert_nothing_left(run, [display], "after a Ctrl-C while its display started")

    # --- one run per tree ---------------------------------------------------------------------

    def test_one_run_per_tree(self):
        first = self.scripts_test("hold,quick")
        self.held(first)
        second = self.scripts_test("quick")
        self.assertEqual(1, second.ended(), second.text())
        self.assertRegex(second.text(), r"^test: another scripts/test \(pid %d\) is running in this tree" % first.pid)
        ctest = subprocess.run(["ctest", "--test-dir", ARGS.tree, "-N"], capture_output=True, text=True, timeout=BOUND)
        self.assertNotEqual(0, ctest.returncode, ctest.stdout)
        self.assertRegex(" ".join(ctest.stderr.split()),
                         r"scripts/test \(pid %d\) is running this tree's tests.*wait for it to end" % first.pid)
        self.assertTrue(alive(first.pid), "the first run, after the refusals: " + first.text())
        os.killpg(first.pid, signal.SIGINT)
        self.assertNotEqual(0, first.ended(), first.text())

        # A ctest started by hand, holding a program open: scripts/test waits for its end.
        held = self.place("held")
        by_hand = Run(["ctest", "--test-dir", ARGS.tree, "-R", "^e2e_smoke$"], dict(os.environ, QORV_E2E_HOLD=held))
        wait_for(lambda: os.path.exists(held) or by_hand.proc.poll() is not None, 300,
                 what="the ctest started by hand to hold")
        self.assertTrue(os.path.exists(held), by_hand.text())
        run = self.scripts_test("quick")
        self.assertEqual(1, run.ended(), run.text())
        self.assertRegex(run.text(), r"^test: a ctest started by hand is running this tree's tests")
        os.killpg(by_hand.pid, signal.SIGINT)
        by_hand.ended()

    # --- what the builds say ------------------------------------------------------------------

    def test_build_lines_come_one_by_one_with_their_tree(self):
        gate = self.place("build-gate")
        at_exit(lambda: open(gate, "w").close())
        run = self.scripts_test("quick", STANDIN_BUILD_GATE=gate)
        # Seen while the build still runs: not held back until it ends.
        run.wait_line(r"^test: build/x86_64 \[ 50%\] Building CXX object standin\.obj$")
        open(gate, "w").close()
        run.wait_line(r"^test: build/x86_64 \[100%\] Linking CXX executable standin\.exe$")
        self.assertEqual(0, run.ended(), run.text())
        self.assert_nothing_left(run, [], "after it passed")

    def test_scripts_runs_build_lines_come_one_by_one_with_their_tree(self):
        gate, root = self.place("build-gate"), self.place("root")
        at_exit(lambda: open(gate, "w").close())
        os.makedirs(os.path.join(root, "build", "x86_64"))
        open(os.path.join(root, "build", "x86_64", "CMakeCache.txt"), "w").close()
        env = dict(os.environ, PATH=self.bin + ":" + os.environ["PATH"], STANDIN_BUILD_GATE=gate)
        build = Run(["bash", "-c", 'root=$1 tool=run; source "$2/program-lib"; program_build x86_64 QorvPlus',
                     "bash", root, SCRIPTS], env)
        build.wait_line(r"^run: build/x86_64 \[ 50%\] Building CXX object standin\.obj$")
        open(gate, "w").close()
        self.assertEqual(0, build.ended(), build.text())
        self.assertIn("run: build/x86_64 [100%] Linking CXX executable standin.exe\n", build.lines)


if __name__ == "__main__":
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--tree", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
