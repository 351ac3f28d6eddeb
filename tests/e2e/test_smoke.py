"""The test bed's round in a few seconds: the monitoring program on the tests' display against a
private simulator service, its local login reaching that service; as root, a simulator service
in a network namespace of the test's own, in Wine prefixes of its own there (skipped without
root). `scripts/test -R '^e2e_smoke$'` tries a machine's set-up quickly; e2e_run_order runs
scripts/test with it in place of whole page tests.

QORV_E2E_HOLD=<file>: once the program's window is up, the test writes its process id into the
file and waits there until it is interrupted (e2e_run_order interrupts scripts/test then);
with QORV_E2E_HOLD_STUBBORN=1 it ignores an INT meanwhile, as a test slow to end would."""
import os
import signal
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "power"))
import wake_netns  # noqa: E402
from qorv_e2e import E2EError, QorvProgram, SimService, run_with_service  # noqa: E402

ARGS = None
SERVICE = None
LOCAL_LOGIN = (144, 227)    # "Local Management" on the login view


def hold(path):
    """Says where this test is (its process id into `path`), then waits for an interrupt."""
    if os.environ.get("QORV_E2E_HOLD_STUBBORN"):
        signal.signal(signal.SIGINT, signal.SIG_IGN)
    with open(path + ".new", "w") as f:
        f.write(str(os.getpid()))
    os.rename(path + ".new", path)
    end = time.monotonic() + 240
    while time.monotonic() < end:
        time.sleep(0.5)
    raise E2EError("held 240 s and nobody interrupted")


class SmokeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.prog = QorvProgram(ARGS.exe, ARGS.winlist, ini="[SETUP]\nValue=0\n").start()
        if os.environ.get("QORV_E2E_HOLD"):
            hold(os.environ["QORV_E2E_HOLD"])

    @classmethod
    def tearDownClass(cls):
        cls.prog.stop()

    def test_1_the_program_logs_in_to_its_service(self):
        seen = int(SERVICE.cmd("journal count step=connect"))
        self.prog.click_at(LOCAL_LOGIN)
        self.prog.wait_until(lambda: self.prog.bar_buttons()[1], 60, "the page bar after the local login")
        self.assertGreater(int(SERVICE.cmd("journal count step=connect")), seen)

    def test_2_a_service_in_a_network_namespace_of_its_own(self):
        reason = wake_netns.cannot_run_reason()
        if reason:
            self.skipTest(reason)
        self.assertEqual(0, wake_netns.run_inside([sys.executable, os.path.abspath(__file__), "--inside", ARGS.exe]))


def inside(exe):
    """In the namespace: a service in prefixes of the run's own, answering; 0 when it did."""
    build = os.path.dirname(os.path.dirname(os.path.abspath(exe)))
    wake_netns.own_prefixes(os.path.join(build, "tests", "e2e", "smoke"))
    service = SimService()
    try:
        print("the service in the namespace: %s" % service.cmd("get object 0x10"))
    finally:
        service.stop()
    return 0


if __name__ == "__main__":
    if sys.argv[1:2] == ["--inside"]:
        sys.exit(inside(sys.argv[2]))
    run_with_service(sys.modules[__name__])
