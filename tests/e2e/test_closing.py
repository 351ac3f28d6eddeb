"""Every way out of the monitoring program, end to end: the real QorvPlus.exe under Wine against
the hosted board simulator, logged in locally on the demo board. Break leaves the window open;
the close button, the platform's close command, IDCANCEL and the end of the session close in
order (exit code 0, the connection released after the last firmware call, no call on a
released object); closing during a reconnection attempt waits for that attempt, once, within
one bound for the whole way out.

Logged in remotely (the demo machine at 127.0.0.2): a close that comes while the Wake-on-LAN
dialog runs its own loop inside the power page's handler, and a shutdown call still running
at close."""
import os
import re
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from qorv_e2e import PAGE_BAR_COMMANDS, E2EError, QorvProgram, run_with_service  # noqa: E402
from test_login import REMOTE  # noqa: E402
from test_power_page import PowerProgram  # noqa: E402

ARGS = None
SERVICE = None

WM_CLOSE = 0x0010
WM_ENDSESSION = 0x0016
WM_KEYDOWN = 0x0100
WM_COMMAND = 0x0111
VK_CANCEL = 0x03
IDCANCEL = 2
SETUP_COMMAND = 1014
CLOSE_BUTTON = (521, 14)    # the main window's close button, (510,5)-(533,24)
EXIT_BOUND = 10             # seconds the way out waits at most for calls still running


def logged_in():
    """The program after an automatic local login, its first page drawn."""
    SERVICE.cmd("reset")
    prog = QorvProgram(ARGS.exe, ARGS.winlist, ini="[SETUP]\nValue=1\n").start()
    try:
        prog.wait_drawn_at("Temperature Sensors", 87, 115, timeout=60)
    except BaseException:
        prog.stop()
        raise
    return prog


def on_the_power_page():
    """The program logged in remotely, its POWER page shown."""
    SERVICE.cmd("reset")
    prog = PowerProgram(ARGS.exe, ARGS.winlist, ini="[SETUP]\nValue=0\n").start()
    try:
        prog.login_remote()
        prog.show_page("POWER")
        prog.wait_drawn_at("POWER", 87, 115)
    except BaseException:
        prog.stop()
        raise
    return prog


def bar_gone(prog):
    mains = [w for w in prog.windows() if w["text"] == prog.TITLE]
    return mains and not [c for c in mains[0]["children"] if c["id"] in PAGE_BAR_COMMANDS]


def seqs(step, **fields):
    """The sequence numbers of the journal's entries of a step."""
    line = " ".join(["journal", "dump", "step=" + step] + ["%s=%s" % kv for kv in fields.items()])
    return [int(m.group(1)) for m in re.finditer(r"^seq=(\d+)", SERVICE.cmd(line), re.M)]


class ClosingCase(unittest.TestCase):
    def hwnd(self, prog):
        return int(prog.main_window()["hwnd"], 16)

    def hold_a_reconnection_attempt(self):
        """The board goes off under the logged-in program: its reconnection attempt waits in
        the simulator at its connect."""
        SERVICE.cmd("hold connect root\\wmi")
        SERVICE.cmd("power local off")
        self.assertEqual("held", SERVICE.cmd("wait-held connect root\\wmi 30000"))

    def assert_closed_in_order(self, prog):
        self.assertEqual(0, prog.wait_exit(40), prog.state())
        released = seqs("finalrelease", target="IWbemServices")
        calls = seqs("execmethod")
        self.assertTrue(released and calls, "the connection was used and released")
        self.assertLess(max(calls), max(released), "no firmware call after the connection is closed")
        self.assertEqual("0", SERVICE.cmd("violations"), SERVICE.cmd("journal dump step=violation"))


class ClosingTest(ClosingCase):
    def test_1_break_leaves_the_window_open(self):
        prog = logged_in()
        try:
            hwnd = self.hwnd(prog)
            prog.post(hwnd, WM_KEYDOWN, VK_CANCEL, 0x00460001)
            # Posted messages are handled in order: once the next one has switched the page,
            # Break has been handled.
            prog.post(hwnd, WM_COMMAND, SETUP_COMMAND)
            prog.wait_drawn_at("SETUP", 87, 115)
            self.assertTrue(prog.running())
            prog.main_window()
            prog.click_at(CLOSE_BUTTON)
            self.assert_closed_in_order(prog)
            # A window looked for after the end says why it is gone.
            with self.assertRaisesRegex(E2EError, r"the program has ended with exit code 0"):
                prog.main_window()
        finally:
            prog.stop()

    def test_2_every_way_out_closes_in_order(self):
        ways = [
            ("the platform's close command", lambda prog, hwnd: prog.post(hwnd, WM_CLOSE)),
            ("IDCANCEL", lambda prog, hwnd: prog.post(hwnd, WM_COMMAND, IDCANCEL)),
            ("the end of the session", lambda prog, hwnd: prog.post(hwnd, WM_ENDSESSION, 1)),
        ]
        for name, leave in ways:
            with self.subTest(way=name):
                prog = logged_in()
                try:
                    leave(prog, self.hwnd(prog))
                    self.assert_closed_in_order(prog)
                finally:
                    prog.stop()

    def test_3_closing_waits_for_a_reconnection_attempt(self):
        prog = logged_in()
        try:
            self.hold_a_reconnection_attempt()
            SERVICE.cmd("power local on")      # the held attempt succeeds once let go
            prog.post(self.hwnd(prog), WM_CLOSE)

            def pages_closed_program_waiting():
                if not prog.running():
                    raise E2EError("the program ended under its held reconnection attempt; " + prog.state())
                mains = [w for w in prog.windows() if w["text"] == prog.TITLE]
                return mains and not [c for c in mains[0]["children"] if c["id"] in PAGE_BAR_COMMANDS]
            prog.wait_until(pages_closed_program_waiting, 30, "the pages to close while the attempt waits")
            SERVICE.cmd("release connect root\\wmi")
            self.assertEqual(0, prog.wait_exit(40), prog.state())
            # The attempt came to its end (the firmware instance's path) before the connection
            # it opened was released by the close.
            paths = seqs("path", target="KVT_ACPI")
            released = seqs("finalrelease", target="IWbemServices")
            self.assertTrue(paths and released)
            self.assertLess(max(paths), max(released))
            self.assertEqual("0", SERVICE.cmd("violations"), SERVICE.cmd("journal dump step=violation"))
        finally:
            prog.stop()

    def test_4_a_held_reconnection_attempt_is_waited_for_once(self):
        prog = logged_in()
        try:
            self.hold_a_reconnection_attempt()
            prog.post(self.hwnd(prog), WM_CLOSE)
            closed = time.monotonic()
            self.assertEqual(0, prog.wait_exit(60), prog.state())
            took = time.monotonic() - closed
            # One bound of 10 s for the whole way out, the attempt still held at its end; the
            # close and then the exit waiting for it each in turn took over 20 s.
            self.assertLess(took, EXIT_BOUND * 1.8, "the way out took %.1f s" % took)
        finally:
            SERVICE.cmd("release connect root\\wmi")
            SERVICE.cmd("power local on")
            prog.stop()


class InsideAPageHandlerTest(ClosingCase):
    """The Wake-on-LAN dialog runs its own message loop inside the power page's Power On
    handler: whatever reaches the main window meanwhile is handled in there."""

    def test_1_a_close_inside_the_dialog_deletes_no_page_under_it(self):
        def made_later(prog, hwnd):
            # Posted messages are handled in order: once the next one has switched the page,
            # the close has been handled, and the pages are all still there.
            prog.post(hwnd, WM_COMMAND, SETUP_COMMAND)
            prog.wait_drawn_at("SETUP", 87, 115)

        def made_at_once(prog, hwnd):
            # The process may end as soon as the end of the session is answered: the close is
            # made at once, but the page whose handler runs the dialog is left until the main
            # window goes.
            prog.wait_until(lambda: bar_gone(prog), 30, "the page bar to go")
            self.assertLessEqual({1027, 1028, 1029}, {c["id"] for c in prog.main_window()["children"]},
                                 "the power page is still there under its dialog")

        # (The platform's close command does nothing while the dialog keeps the main window
        # disabled; where it closes, it does so through WM_CLOSE.)
        ways = [
            ("another program's WM_CLOSE", WM_CLOSE, 0, made_later),
            ("IDCANCEL", WM_COMMAND, IDCANCEL, made_later),
            ("the end of the session", WM_ENDSESSION, 1, made_at_once),
        ]
        for name, message, wparam, handled in ways:
            with self.subTest(way=name):
                prog = on_the_power_page()
                try:
                    hwnd = self.hwnd(prog)
                    dialog = prog.open_wake_dialog()
                    prog.post(hwnd, message, wparam)
                    handled(prog, hwnd)
                    self.assertTrue(prog.wake_dialog(), "the dialog is still open")
                    prog.click_item(dialog, IDCANCEL)
                    self.assert_closed_in_order(prog)
                finally:
                    prog.stop()

    def test_2_a_shutdown_still_running_at_close_lets_go_of_the_connection_before_com_goes(self):
        prog = on_the_power_page()
        try:
            SERVICE.cmd("hold execmethod shutdown")
            prog.click_at(prog.button_point("Power Off"))
            self.assertEqual("held", SERVICE.cmd("wait-held execmethod shutdown 30000"))
            prog.post(self.hwnd(prog), WM_CLOSE)

            def window_gone_program_waiting():
                if not prog.running():
                    raise E2EError("the program ended under its held shutdown call; " + prog.state())
                return not prog.x_windows(prog.TITLE)
            prog.wait_until(window_gone_program_waiting, 30, "the window to go while the call waits", interval=0.1)
            # The window goes just before the shutdown's end: the program must not end while
            # its call is held. Watched for a while (it gives up on the call some seconds on).
            watched = time.monotonic() + 3
            while time.monotonic() < watched:
                window_gone_program_waiting()
                time.sleep(0.1)
            SERVICE.cmd("release execmethod shutdown")
            self.assertEqual(0, prog.wait_exit(40), prog.state())
            # The call came to its end, then the program let go of the connection the call held.
            executed = seqs("execmethod", target="shutdown")
            released = seqs("finalrelease", target="IWbemServices")
            self.assertEqual(1, len(executed))
            self.assertTrue(released)
            self.assertLess(executed[0], max(released))
            self.assertIn("shutdowns=1", SERVICE.cmd("get machine " + REMOTE))
            self.assertEqual("0", SERVICE.cmd("violations"), SERVICE.cmd("journal dump step=violation"))
        finally:
            prog.stop()


if __name__ == "__main__":
    run_with_service(sys.modules[__name__])
