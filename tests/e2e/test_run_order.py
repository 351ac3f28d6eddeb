"""The README's commands in the order a new user runs them, in a Wine prefix of the test's own
(nothing of the tree has run there yet) and with a simulator service on a port of its own:

1. scripts/run without a display: it ends well and leaves the simulator service running;
2. a display of one's own with a new number, and scripts/run on it: the program opens centred
   on that display and lives through presses without motion on the login view and on a page;
3. that display ended under the running program, then the same on a new display with the
   same number;
4. the service stopped and started again from a shell without a display, then the same on a
   display, and once that display ended under the program, on another with another number.

Runs 1 to 3 find one and the same service, so the board the earlier runs left; the headless
run's wine.log reads as a good run's (empty). Afterwards an automatic remote login saved in the
program's folder: scripts/run without a display says that the program logged in to the remote
machine by itself, not that it logged in locally. Then scripts/trellan without a display: the
SDK's test program reaches the same service.

Last, scripts/test after scripts/run, from the shell of the user's display, with the service of
scripts/run running and a program open on that display: e2e_smoke, the bed's round in a few
seconds (the program on the tests' display against a private service, and as root a service
in a network namespace of its own), passes; afterwards the service (the same process, the same
board) and the program are still there, no window of the tests ever showed on the user's
display, and nothing of the run is left in its temporary folder. And scripts/test interrupted
(a Ctrl-C in its terminal, an INT or a TERM to it alone) while e2e_smoke holds its program
open: it ends, no further test starts, nothing it started is left, its temporary folder is
empty, and the service and the program are still there.

The displays of one's own take numbers from 150 up, which the private displays of the scripts
and the test bed (91 to 140) never take: a number given back stays free for its reuse."""
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from qorv_e2e import (SCRIPTS, E2EError, QorvProgram, arguments, at_exit, openssl_encrypt,  # noqa: E402
                      pe_machine, scratch_folder, start_xvfb, marked_processes, wait_for)

ARGS = None
RUN = os.path.join(SCRIPTS, "run")
SIM = os.path.join(SCRIPTS, "sim-service")
TRELLAN = os.path.join(SCRIPTS, "trellan")
TEST = os.path.join(SCRIPTS, "test")
TITLE = "Qorv V1.33"
# What scripts/test runs here: the bed's round in a few seconds; interrupted, with a quick test
# that would start after it.
SMOKE = "^e2e_smoke$"
SMOKE_THEN_MORE = "^(e2e_smoke|simhost_exports)$"
START = re.compile(r"Start +\d+: ")
LOCAL_LOGIN = (144, 227)        # "Local Management" on the login view
SCREEN = (1024, 768)
FRAME = (567, 500)
REMOTE, USER, PASSWORD = "127.0.0.2", "operator", "Qorv%42pw"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class ScriptRun(QorvProgram):
    """The program as `scripts/run` starts it on the display given: it stays up until ended."""

    def __init__(self, env, run_dir, display):
        super().__init__(ARGS.exe, ARGS.winlist, keep=True)
        self.env = dict(env, DISPLAY=display, QORV_WINEDEBUG="err-all,fixme-all,trace+gdiplus")
        self.dir = run_dir
        self.trace_path = os.path.join(run_dir, "display-run.log")

    def start(self):
        for attempt in range(2):
            self.log = open(self.trace_path, "w")
            self.proc = subprocess.Popen([RUN], env=self.env, stdin=subprocess.DEVNULL, stdout=self.log,
                                         stderr=subprocess.STDOUT, start_new_session=True)
            try:
                self.main = self.wait_window(self.TITLE, timeout=600)
                return self
            except E2EError:
                # Now and then Wine ends a process before any of its code ran (exit code 0, not
                # even GDI+ started): once more, as the bed does.
                if attempt or self.proc.poll() != 0 or any(":gdiplus:" in l for l in self.trace_lines()):
                    raise
                print("QorvPlus.exe ended before running any of its code; started once more", file=sys.stderr)
                self.stop()

    def script_lines(self):
        return [l for l in self.trace_lines() if l.startswith(("run:", "setup:", "sim-service:"))]


class DisplayWatch:
    """Every X window titled like the monitoring program that shows on a display while it watches."""

    def __init__(self, display):
        self.display = display
        self.seen = set()
        self.done = threading.Event()
        self.thread = threading.Thread(target=self._watch, daemon=True)
        self.thread.start()

    def _look(self):
        out = subprocess.run(["xdotool", "search", "--name", "^%s$" % re.escape(TITLE)], capture_output=True,
                             text=True, env=dict(os.environ, DISPLAY=self.display))
        self.seen.update(out.stdout.split())

    def _watch(self):
        while not self.done.wait(0.2):
            self._look()

    def stop(self):
        self.done.set()
        self.thread.join()
        self._look()
        return self.seen


class RunOrderTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = scratch_folder("qorv-run-order-")
        cls.run_dir = os.path.join(cls.scratch, "program")
        arch = {"i386": "i686", "x86_64": "x86_64"}[pe_machine(ARGS.exe)]
        # The user's side: the prefixes scripts/run and the service use by default, the default
        # port, a temporary folder (where Wine keeps a prefix's server) in the scratch folder.
        # The bed's own helpers (the window lister) go to the same prefix and service.
        os.environ["QORV_WINEPREFIX"] = os.path.join(cls.scratch, "wineprefix")
        os.environ["QORV_SIM_WINEPREFIX"] = os.path.join(cls.scratch, "wineprefix-sim")
        os.environ["QORV_SIM_PORT"] = str(free_port())
        os.environ["TMPDIR"] = os.path.join(cls.scratch, "tmp")
        os.mkdir(os.environ["TMPDIR"])
        cls.arch = arch
        cls.env = dict(os.environ, QORV_RUN_DIR=cls.run_dir, QORV_RUN_ARCH=arch)
        cls.env.pop("DISPLAY", None)
        cls.displays = []       # (name, pid) of our Xvfbs
        cls.programs = []
        cls.side = None

    @classmethod
    def tearDownClass(cls):
        cls.end_programs_and_displays()
        subprocess.run([SIM, "stop"], env=cls.env, capture_output=True)
        # Our prefixes' Wine servers and whatever still runs in them.
        for prefix in (os.environ["QORV_WINEPREFIX"], os.environ["QORV_SIM_WINEPREFIX"]):
            subprocess.run(["wineserver", "-k"], env=dict(cls.env, WINEPREFIX=prefix), capture_output=True)
            subprocess.run(["wineserver", "-w"], env=dict(cls.env, WINEPREFIX=prefix), capture_output=True,
                           timeout=120)
        shutil.rmtree(cls.scratch, ignore_errors=True)

    @staticmethod
    def end_display(pid):
        try:
            os.kill(pid, signal.SIGTERM)
        except ProcessLookupError:
            pass

    # --- the commands ------------------------------------------------------------------------

    def headless_run(self):
        """scripts/run without a display: its output, once it has ended well (no time for the
        first frame to settle: nobody looks at the picture)."""
        for attempt in range(2):
            out = subprocess.run([RUN], env=dict(self.env, QORV_RUN_SECONDS="0"), stdin=subprocess.DEVNULL,
                                 capture_output=True, text=True, timeout=1200)
            # Now and then Wine ends a process before any of its code ran (not one line in its
            # log): once more, as the bed does.
            if attempt or "the program ended early" not in out.stderr or self.wine_log():
                break
            print("QorvPlus.exe ended before running any of its code; scripts/run once more", file=sys.stderr)
        self.assertEqual(0, out.returncode, out.stdout + out.stderr + "\nwine.log:\n" + self.wine_log())
        return out.stdout

    def wine_log(self):
        try:
            with open(os.path.join(self.run_dir, "wine.log"), errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def service(self, *args):
        out = subprocess.run([SIM] + list(args), env=self.env, capture_output=True, text=True, timeout=300)
        self.assertEqual(0, out.returncode, "sim-service %s: %s%s" % (args, out.stdout, out.stderr))
        return out.stdout.strip()

    def service_pid(self):
        status = self.service("status")
        m = re.search(r"linux-pid=(\d+)", status)
        self.assertTrue(m, status)
        pid = int(m.group(1))
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            self.assertIn(b"QorvSimService", f.read(), "the Linux process the status names")
        return pid

    def board(self):
        """What the user's service holds: a board value of the user's own and the remote machine."""
        return self.service("cmd", "get object 0x10", "get machine %s" % REMOTE)

    def scripts_test(self, display, *args, **env):
        """`scripts/test <args>` from the shell of the user's display, this tree only, with
        `env` and a temporary folder of its own, empty (started, its output and error in one
        pipe; the folder in .tmp). Ended, if still running, on the way out."""
        tmp = tempfile.mkdtemp(dir=self.scratch)
        env = dict(self.env, DISPLAY=display, QORV_TEST_ARCHS=self.arch, QORV_JOBS="2", TMPDIR=tmp, **env)
        run = subprocess.Popen([TEST] + list(args), env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, text=True, start_new_session=True)
        run.tmp = tmp

        def end():
            if run.poll() is None:
                run.terminate()
                run.wait(120)
        at_exit(end)
        return run

    def assert_nothing_left(self, run, what):
        self.assertEqual([], marked_processes(run.pid), "processes of scripts/test left " + what)
        self.assertEqual([], os.listdir(run.tmp), "left in scripts/test's temporary folder " + what)

    def users_side(self):
        """The service of scripts/run with a board of the user's own and the user's program open
        on a display of their own: the service's process id, its board, the program, its display
        and its windows there. Made once, for the tests that leave it as it was."""
        if self.side:
            return self.side
        self.end_programs_and_displays()
        self.service("start")
        self.service("cmd", "board temp 0x10 value=61")
        own, _ = self.display()
        # A folder without the automatic login saved by the earlier test.
        prog = self.run_on(own, "the user's program before scripts/test", os.path.join(self.scratch, "user"))
        windows = set(prog.x_windows(TITLE, display=own))
        self.assertTrue(windows)
        type(self).side = (self.service_pid(), self.board(), prog, own, windows)
        return self.side

    def assert_users_side_as_it_was(self, side, what):
        service, board, prog, own, windows = side
        self.assertEqual(service, self.service_pid(), "%s: the same service" % what)
        self.assertEqual(board, self.board(), "%s: the same board" % what)
        self.assertTrue(prog.running(), "%s: the user's program: %s" % (what, prog.state()))
        self.assertEqual(windows, set(prog.x_windows(TITLE, display=own)), what)
        prog.main_window()      # and it answers

    def connects(self):
        return int(self.service("cmd", "journal count step=connect"))

    def display(self, first=150, last=199):
        name, pid = start_xvfb(first, last, "%dx%dx24" % SCREEN)
        self.displays.append((name, pid))
        return name, pid

    @classmethod
    def end_programs_and_displays(cls):
        for prog in cls.programs:
            prog.stop()
        for _, pid in cls.displays:
            cls.end_display(pid)

    def run_on(self, display, what, run_dir=None):
        """`DISPLAY=<display> scripts/run` (in `run_dir`, default the program's folder of the
        earlier runs); presses without motion on the login view and on a page, and the program
        lives through them. Returns the program, still running."""
        run_dir = run_dir or self.run_dir
        os.makedirs(run_dir, exist_ok=True)
        prog = ScriptRun(dict(self.env, QORV_RUN_DIR=run_dir), run_dir, display)
        self.programs.append(prog)
        os.environ["DISPLAY"] = display     # xdotool's
        prog.start()

        def alive(after):
            self.assertTrue(prog.running(), "%s, %s: %s" % (what, after, prog.state()))
        self.assertIn("run: starting %s on %s" % (os.path.join(run_dir, "QorvPlus.exe"), display),
                      prog.script_lines())
        main = prog.main_window()
        self.assertEqual(((SCREEN[0] - FRAME[0]) // 2, (SCREEN[1] - FRAME[1]) // 2, FRAME[0], FRAME[1]),
                         (main["x"], main["y"], main["w"], main["h"]), "%s: centred on its display" % what)
        login = prog.shown_view(main)
        prog.press(prog.free_point())
        # Input is handled in order: the login that follows proves the press handled.
        prog.click_at(LOCAL_LOGIN)
        main, bar = prog.wait_until(lambda: (lambda b: b if b[1] else None)(prog.bar_buttons()), 60,
                                    "the page bar after the local login")
        alive("a press on the login view")
        page = prog.shown_view(main)
        self.assertNotEqual(login["hwnd"], page["hwnd"])
        prog.press(prog.free_point())
        prog.show_view("FAN", page["hwnd"])
        alive("a press on the first page")
        return prog

    # --- the orders --------------------------------------------------------------------------

    def test_1_headless_run_then_runs_on_displays_of_ones_own(self):
        out = self.headless_run()
        self.assertIn("run: logged in locally", out)
        for picture in ("screenshot.png", "screenshot-temperature.png", "screenshot-fan.png"):
            self.assertTrue(os.path.exists(os.path.join(self.run_dir, picture)), picture)
        self.assertEqual("", self.wine_log(), "the program's wine.log after a good run")
        self.assertRegex(out, r"ran on the virtual display :\d+")
        service = self.service_pid()
        seen = self.connects()
        self.assertGreater(seen, 0, "the headless run's login")

        own, own_pid = self.display()
        prog = self.run_on(own, "a new display after the headless run")
        self.assertEqual(service, self.service_pid(), "the same service, the same board")
        self.assertGreater(self.connects(), seen)
        seen = self.connects()

        # That display ends under the program (which ends with it); a new one, same number.
        self.end_display(own_pid)
        wait_for(lambda: not prog.running(), 60, what="the program to end with its display")
        prog.stop()
        number = int(own.lstrip(":"))
        again, _ = self.display(number, number)
        self.run_on(again, "the same display number again, after that display ended")
        self.assertEqual(service, self.service_pid(), "the same service, the same board")
        self.assertGreater(self.connects(), seen)

    def test_2_service_started_without_a_display_then_displays_one_after_another(self):
        self.end_programs_and_displays()
        self.service("stop")
        self.service("start")
        first, first_pid = self.display()
        prog = self.run_on(first, "a display after the service started without one")
        # The next display is there before the first ends: another number.
        second, _ = self.display()
        self.end_display(first_pid)
        wait_for(lambda: not prog.running(), 60, what="the program to end with its display")
        prog.stop()
        self.run_on(second, "another display after the first ended")

    def test_3_an_automatic_remote_login_is_reported_as_such(self):
        self.end_programs_and_displays()
        key = "Kx7#pQ2!vL9@wZ4$mN8%rT5^e"
        hexed, length = openssl_encrypt(key, PASSWORD)
        os.makedirs(self.run_dir, exist_ok=True)
        with open(os.path.join(self.run_dir, "Set.ini"), "w", newline="\r\n") as f:
            f.write("[SETUP]\nValue=3\nConnectInfo1=%s %s\nConnectInfo2=%s\nps_block_len=%d\n"
                    % (REMOTE, USER, hexed, length))
        with open(os.path.join(self.run_dir, "Credential.key"), "w") as f:
            f.write(key + "\n")
        out = self.headless_run()
        self.assertNotIn("logged in locally", out)
        self.assertIn("run: logged in remotely to %s by the automatic login of %s"
                      % (REMOTE, os.path.join(self.run_dir, "Set.ini")), out)
        self.assertGreater(int(self.service("cmd", "journal count step=connect machine=%s" % REMOTE)), 0)

    def test_4_trellan_without_a_display(self):
        if self.arch != "x86_64":
            self.skipTest("Trellan is a 64-bit program: the x86_64 tree's run of this test starts it")
        self.end_programs_and_displays()
        self.service("start")
        seen = self.connects()
        trellan_dir = os.path.join(self.scratch, "trellan")
        out = subprocess.run([TRELLAN], env=dict(self.env, QORV_RUN_DIR=trellan_dir), stdin=subprocess.DEVNULL,
                             capture_output=True, text=True, timeout=1200)
        self.assertEqual(0, out.returncode, out.stdout + out.stderr)
        self.assertIn("trellan: simulator service already running", out.stdout)
        self.assertRegex(out.stdout, r"trellan: no display given; ran on the virtual display :\d+")
        for name in ("Trellan.exe", "QorvPlusSDK.dll", "screenshot.png"):
            self.assertTrue(os.path.exists(os.path.join(trellan_dir, name)), name)
        # The library beside it opened the simulated board through the registered locator.
        self.assertGreater(self.connects(), seen, "Trellan's connection to the service")

    def test_5_scripts_test_after_scripts_run_passes_and_leaves_the_users_service_and_program(self):
        side = self.users_side()
        own = side[3]
        watch = DisplayWatch(own)
        try:
            run = self.scripts_test(own, "-R", SMOKE)
            out = run.communicate(timeout=900)[0]
        finally:
            seen = watch.stop()
        self.assertEqual(0, run.returncode, out)
        self.assertRegex(out, r"Test +#\d+: e2e_smoke \.+ *Passed")
        self.assertEqual(side[4], seen, "windows of the tests on the user's display")
        self.assert_users_side_as_it_was(side, "after scripts/test")
        self.assert_nothing_left(run, "after it passed")

    def test_6_an_interrupted_scripts_test_stops_and_ends_only_what_it_started(self):
        side = self.users_side()
        for how, signal_it in (("a Ctrl-C in its terminal", lambda p: os.killpg(p.pid, signal.SIGINT)),
                               ("an INT to it alone", lambda p: os.kill(p.pid, signal.SIGINT)),
                               ("a TERM to it alone", lambda p: os.kill(p.pid, signal.SIGTERM))):
            with self.subTest(how):
                held = os.path.join(self.scratch, "held")
                if os.path.exists(held):
                    os.remove(held)
                run = self.scripts_test(side[3], "-R", SMOKE_THEN_MORE, QORV_E2E_HOLD=held)
                out = []

                def read():
                    for line in run.stdout:
                        out.append(line)
                reader = threading.Thread(target=read, daemon=True)
                reader.start()
                wait_for(lambda: os.path.exists(held) or run.poll() is not None, 600,
                         what="e2e_smoke to hold its program open")
                before = len(out)
                signal_it(run)
                run.wait(600)
                reader.join(60)
                text = "".join(out)
                self.assertTrue(os.path.exists(held), "e2e_smoke never held: " + text)
                self.assertNotEqual(0, run.returncode, text)
                self.assertEqual([], [l for l in out[before:] if START.search(l)],
                                 "tests started after %s: %s" % (how, text))
                self.assertIn("test: interrupted; no further test starts", text)
                self.assert_nothing_left(run, "after " + how)
                self.assert_users_side_as_it_was(side, "after " + how)


if __name__ == "__main__":
    ARGS, argv = arguments()
    unittest.main(argv=argv, verbosity=2)
