"""The watchdog page, end to end: the real QorvPlus.exe under Wine against the hosted board
simulator's demo board, logged in automatically with a running watchdog saved in Set.ini. The
page is driven with the mouse and keyboard; what it drew is read from Wine's GDI+ trace, what
the board saw from the simulator (running, timeout, unit, starts, stops, reloads, expiries),
the settings from the program's Set.ini through the SETUP page's "Save" and "Load"."""
import os
import re
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from qorv_e2e import E2ETimeout, QorvProgram, run_with_service, wait_for  # noqa: E402

ARGS = None
SERVICE = None
TEXT = 0xFF009FB9
RED = 0xFFFF0000
# When this run began: a text of the day the watchdog started may be of that day.
RUN_STARTED = time.time()
TIME_TEXT = r"\d\d:\d\d:\d\d (Mon|Tue|Wed|Thu|Fri|Sat|Sun),(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \d\d,\d{4}"

# Automatic local login; the watchdog saved running for 30 minutes with reloads.
SET_INI = "[SETUP]\nValue=1\n[WDT]\nValue=30 0 1 1\n"

# The page's controls in main-window coordinates (page offset 14,86).
FIELD = (204, 186, 127, 34)          # left, top, width, height
START_BUTTON = (364, 216, 179, 146)
RELOAD_BOX = (166, 288)
BY_SECOND_BOX = (146, 248)
STATE_AT = (364, 186)
RANGE_AT = (64, 190)


def centre(box):
    return (box[0] + box[2] // 2, box[1] + box[3] // 2)


def inside(d, box):
    return box[0] <= d.x < box[0] + box[2] and box[1] <= d.y < box[1] + box[3]


def board():
    """The simulator's watchdog: {field: value}."""
    return dict(pair.split("=", 1) for pair in SERVICE.cmd("get wdt").split())


def wait_board(what, within=30, reloads_from=None, **fields):
    """The board's watchdog once it has these fields (and more reloads than `reloads_from`),
    waited for at most `within` seconds. The fields are the board's own, its `timeout` too."""
    last = {}

    def matches():
        now = last["board"] = board()
        if reloads_from is not None and int(now["reloads"]) <= reloads_from:
            return None
        return now if all(now[k] == str(v) for k, v in fields.items()) else None
    try:
        return wait_for(matches, within, interval=0.2, what="the board's watchdog: " + what)
    except E2ETimeout as e:
        raise E2ETimeout("%s (wanted %s, last %s)" % (e, fields, last.get("board"))) from None


OK = "0x00000000"
LOST = "0x800706BE"     # RPC_S_CALL_FAILED
_SETWDT = re.compile(r"^seq=(\d+) .* hr=(0x[0-9A-F]{8}) .* in=\{Pack:VT_UNKNOWN=\{ID:VT_I4=(-?\d+),"
                     r"Value1:VT_I4=(-?\d+),Value2:VT_I4=(-?\d+)\}\}")


def commands(after=0):
    """The watchdog commands the board was called with after journal entry `after`, oldest
    first: (id, value1, value2, the answer's HRESULT) and the entry's number."""
    found = []
    for line in SERVICE.cmd("journal step=execmethod method=SetWDT").splitlines():
        m = _SETWDT.match(line)
        if m and int(m.group(1)) > after:
            found.append(((int(m.group(3)), int(m.group(4)), int(m.group(5)), m.group(2)), int(m.group(1))))
    return found


def journal_mark():
    """The number of the latest watchdog command in the journal (0: none yet)."""
    found = commands()
    return found[-1][1] if found else 0


def wait_commands(after, count, what, timeout=60):
    """The first `count` watchdog commands after `after`, once that many were called."""
    found = wait_for(lambda: len(commands(after)) >= count and commands(after), timeout, interval=0.3,
                     what="%d watchdog commands: %s" % (count, what))
    return [c for c, _ in found]


def wait_command(after, sent, what, timeout=60):
    """The watchdog commands after `after` once one of them is `sent` (id, value1, value2)."""
    def found():
        now = [c for c, _ in commands(after)]
        return now if [c for c in now if c[:3] == sent] else None
    return wait_for(found, timeout, interval=0.3, what="the watchdog command %r: %s" % (sent, what))


class WdtPageBase(unittest.TestCase):
    """A program logged in automatically with `INI`, against the demo board changed by the
    simulator commands of `BOARD` (the digital lines absent)."""
    INI = SET_INI
    BOARD = ()

    @classmethod
    def setUpClass(cls):
        SERVICE.cmd("reset")
        # Without digital lines: the DIO page's 50 ms reads would see a lost connection first,
        # and the reconnection's text could then overwrite the watchdog's "Server is OFF Line".
        SERVICE.cmd("board dio absent")
        for line in cls.BOARD:
            SERVICE.cmd(line)
        cls.prog = QorvProgram(ARGS.exe, ARGS.winlist, ini=cls.INI).start()
        cls.prog.wait_drawn_at("Local(127.0.0.1)", 24, 4, timeout=60)

    @classmethod
    def tearDownClass(cls):
        cls.prog.stop()

    # --- the page as drawn -----------------------------------------------------------------

    def page_frame(self, state, after=0, caption=None, timeout=30, what=None):
        """The first pass from `after` on that shows the watchdog page with this state text
        (and this caption)."""
        def shown(f):
            s = [d for d in f if d.text == state and (d.x, d.y) == STATE_AT]
            c = caption is None or [d for d in f if d.text == caption and inside(d, START_BUTTON)]
            return s and c and [d for d in f if d.text == "Watch Dog Timer(WDT)"]
        return self.prog.wait_frame(shown, timeout, after=after, what=what or "the page showing %r" % state)

    def states_drawn(self, after):
        """The state texts of the passes from `after` on that showed the page, in order."""
        return [d.text for f in self.prog.frames()[after:] if [t for t in f if t.text == "Watch Dog Timer(WDT)"]
                for d in f if (d.x, d.y) == STATE_AT]

    def click_start(self):
        self.prog.click_at(centre(START_BUTTON))

    def click_stop(self, stops, what="stopped"):
        """A click on "Stop": the board counts its stop number `stops` and the page shows it."""
        before = len(self.prog.frames())
        self.click_start()
        wait_board(what, running="no", stops=stops)
        self.page_frame("WDT is Stopped", after=before, caption="Start")

    def type_timeout(self, digits):
        self.prog.click_at(centre(FIELD))
        self.prog.key("End", "BackSpace", "BackSpace", "BackSpace", "BackSpace")
        self.prog.xdo("type", "--delay", 60, digits)


class WdtPageTest(WdtPageBase):
    # --- tests, in order -------------------------------------------------------------------

    def test_1_automatic_login_starts_the_saved_watchdog(self):
        now = wait_board("started by the automatic login", running="yes", timeout=30, unit=1, starts=1)
        self.assertEqual("0", now["stops"])
        before = len(self.prog.frames())
        self.prog.show_page("WDT")
        frame = self.page_frame("WDT is Running", after=before, caption="Stop")
        for text, at in (("WDT is Running", STATE_AT), ("WDT(0~255)", RANGE_AT)):
            d = [d for d in frame if d.text == text and (d.x, d.y) == at][-1]
            self.assertEqual((20, True, "Arial", TEXT, 0, 0), (d.size, d.bold, d.family, d.color, d.w, d.h), text)
        self.assertTrue([d for d in frame if d.text == "30" and inside(d, FIELD)], "the loaded timeout")
        # Reloaded every 3 s (with what the start sent: test 2, once the reloads ended).
        wait_board("reloaded", reloads_from=0)

    def test_2_stop(self):
        self.click_stop(1)
        # No reload goes out once stopped, so the counts are final: every reload the board
        # counted carried the timeout and unit of the start.
        reloads = board()["reloads"]
        self.assertNotEqual("0", reloads)
        self.assertEqual(reloads, SERVICE.cmd(
            "journal count step=execmethod method=SetWDT in={Pack:VT_UNKNOWN={ID:VT_I4=1,Value1:VT_I4=30,Value2:VT_I4=1}}"))

    def test_3_five_seconds_with_reloads_never_run_out(self):
        self.type_timeout("5")
        self.prog.click_at(BY_SECOND_BOX)
        before = len(self.prog.frames())
        self.click_start()
        started = wait_board("started for 5 s", running="yes", timeout=5, unit=0, starts=2)
        self.page_frame("WDT is Running", after=before, caption="Stop")
        # Reloaded at most every half second: 30 reloads span three times the timeout, and the
        # countdown never ran out meanwhile.
        now = wait_board("30 reloads", within=180, reloads_from=int(started["reloads"]) + 29)
        self.assertEqual(("yes", "0"), (now["running"], now["expiries"]))
        self.click_stop(2)

    def test_4_without_reloads_the_countdown_runs_out(self):
        self.prog.click_at(RELOAD_BOX)
        self.click_start()
        started = wait_board("started for 5 s again", running="yes", timeout=5, starts=3)
        SERVICE.cmd("board wdt elapse=6")
        now = wait_board("run out", running="no", expiries=1)
        self.assertEqual(started["reloads"], now["reloads"], "no reload without the box")
        # The page cannot know: it still counts the watchdog as running until it is stopped.
        self.click_stop(3, "stopped by the page")

    def test_5_start_without_an_answer_is_reloaded_and_stopped(self):
        self.type_timeout("20")
        self.prog.click_at(RELOAD_BOX)
        SERVICE.cmd("fault execmethod SetWDT mode=noout times=1")
        before = len(self.prog.frames())
        self.click_start()
        started = wait_board("started, its answer lost", running="yes", timeout=20, starts=4)
        self.page_frame("Start No Answer.", after=before, caption="Stop")
        # Reloaded every 2 s: 8 s of the 20 s countdown pass at once just after each reload,
        # three times, more than the whole timeout, and it never runs out.
        reloads = int(started["reloads"])
        for _ in range(3):
            reloads = int(wait_board("reloaded", reloads_from=reloads)["reloads"])
            SERVICE.cmd("board wdt elapse=8")
        wait_board("reloaded after the last 8 s", reloads_from=int(board()["reloads"]))
        now = board()
        self.assertEqual(("yes", started["expiries"]), (now["running"], now["expiries"]))
        self.click_stop(4)

    def test_6_board_off_while_running_then_started_anew(self):
        prog = self.prog
        self.click_start()   # 20 s with reloads, as test 5 left it
        wait_board("started for 20 s", running="yes", timeout=20, starts=5)
        before = len(prog.frames())
        SERVICE.cmd("power local off")
        frame = self.page_frame("Reload WTD Fail.", after=before, caption="Stop", what="the failed reload")
        self.assertIn(prog.status_of(frame), ("Server is OFF Line", "Connecting to the server..."))
        prog.wait_frame(lambda f: prog.status_of(f) == "Server is OFF Line", 30, after=before,
                        what="Server is OFF Line after the board went off")
        before = len(prog.frames())
        SERVICE.cmd("power local on")
        now = wait_board("started anew after the reconnection", within=60, running="yes", timeout=20, unit=0,
                         starts=6)
        self.page_frame("WDT is Running", after=before, caption="Stop", timeout=60)
        wait_board("reloaded again", reloads_from=int(now["reloads"]))

    def test_7_event_list_shows_when_the_watchdog_last_started(self):
        prog = self.prog
        before = len(prog.frames())
        prog.show_page("Event")

        def started(f):
            return [d for d in f if d.text.startswith("WTD Start Work AT ") and d.x == 40]
        frame = prog.wait_frame(lambda f: started(f) and [d for d in f if d.text == "Event List"], 30, after=before,
                                what="the event list with the watchdog's start")
        d = started(frame)[-1]
        self.assertRegex(d.text, "^WTD Start Work AT %s$" % TIME_TEXT)
        # The start fell on the day of the run's beginning or of its end (a run over midnight).
        days = {time.strftime("%b %d,%Y", time.localtime(t)) for t in (RUN_STARTED, time.time())}
        self.assertTrue(any(day in d.text for day in days), "%r is of none of %s" % (d.text, sorted(days)))
        # The last of the alarm texts, one line of 30 below the one before it.
        alarms = [a for a in frame if a.x == 40 and a.y in (180, 210, 240) and a.color == RED]
        self.assertEqual(d, alarms[-1])
        self.assertEqual(180 + 30 * (len(alarms) - 1), d.y)
        self.assertEqual((15, 3), (d.size, d.unit), "15 points")

    def test_8_settings_saved_and_loaded_through_the_setup_page(self):
        prog = self.prog
        # Running with 20 s and reloads (test 6).
        prog.save_settings()
        self.assertEqual("20 1 1 1", prog.ini_section("WDT")["Value"])

        # A loaded running flag starts a stopped watchdog with the loaded timeout and unit...
        prog.show_page("WDT")
        was = board()
        self.click_start()
        stops = int(was["stops"]) + 1
        starts = int(was["starts"])
        wait_board("stopped", running="no", stops=stops)
        prog.load_settings()
        wait_board("started by the load", running="yes", timeout=20, unit=0, starts=starts + 1)

        # ...and restarts a running one with them.
        path = os.path.join(prog.dir, "Set.ini")
        with open(path, errors="replace") as f:
            text = f.read()
        with open(path, "w", newline="") as f:
            f.write(re.sub(r"(?m)^Value=20 1 1 1\r?$", "Value=15 0 0 1", text))
        prog.load_settings()
        now = wait_board("restarted by the load", running="yes", timeout=15, unit=1, starts=starts + 2)
        self.assertEqual(str(stops), now["stops"], "no stop in between")
        before = len(prog.frames())
        prog.show_page("WDT")
        frame = self.page_frame("WDT is Running", after=before, caption="Stop")
        self.assertTrue([d for d in frame if d.text == "15" and inside(d, FIELD)], "the loaded timeout")

    def test_9_start_lost_in_the_call_is_sent_again_after_the_reconnection(self):
        prog = self.prog
        prog.show_page("WDT")
        # Running for 15 minutes without reloads (test 8): stopped, then 20 s with reloads.
        was = board()
        self.click_stop(int(was["stops"]) + 1)
        self.type_timeout("20")
        prog.click_at(BY_SECOND_BOX)
        prog.click_at(RELOAD_BOX)
        mark = journal_mark()
        SERVICE.cmd("fault execmethod SetWDT hr=RPC_S_CALL_FAILED mode=applied times=1")
        before = len(prog.frames())
        self.click_start()
        self.page_frame("Start No Answer.", after=before, caption="Stop", what="the start without an answer")
        # The start again once reconnected, then reloads.
        sent = wait_commands(mark, 3, "the start, again, and a reload")
        self.assertEqual([(0, 20, 0, LOST), (0, 20, 0, OK), (1, 20, 0, OK)], sent[:3])
        now = board()
        self.assertEqual(("yes", int(was["starts"]) + 2), (now["running"], int(now["starts"])))
        self.page_frame("WDT is Running", after=before, caption="Stop")

    def test_9b_stop_asked_while_offline_is_what_the_reconnection_sends(self):
        prog = self.prog
        was = board()
        self.click_stop(int(was["stops"]) + 1)   # running with 20 s and reloads (test 9)
        mark = journal_mark()
        # The reconnection waits until the user has stopped the watchdog.
        SERVICE.cmd("fault connect root\\wmi hr=RPC_S_SERVER_UNAVAILABLE")
        SERVICE.cmd("fault execmethod SetWDT hr=RPC_S_CALL_FAILED mode=applied times=1")
        before = len(prog.frames())
        self.click_start()
        self.page_frame("Start No Answer.", after=before, caption="Stop", what="the start without an answer")
        wait_board("started by the start without an answer", running="yes", starts=int(was["starts"]) + 1)
        before = len(prog.frames())
        self.click_start()
        self.page_frame("Stop WTD Fail.", after=before, caption="Stop", what="the stop while offline")
        SERVICE.cmd("faults clear")
        sent = wait_commands(mark, 2, "the start and the stop after the reconnection")
        self.assertEqual([(0, 20, 0, LOST), (0, 0, 0, OK)], sent[:2])
        self.page_frame("WDT is Stopped", after=before, caption="Start")
        now = board()
        self.assertEqual(("no", int(was["starts"]) + 1), (now["running"], int(now["starts"])))
        self.assertEqual(2, len(commands(mark)), "nothing more once stopped")

    def test_9c_unconfirmed_stop_is_repeated_never_turned_into_a_start(self):
        prog = self.prog
        # Stopped (test 9b); from now on 200 s without reloads.
        self.type_timeout("200")
        prog.click_at(RELOAD_BOX)
        for fault, reading_lost in (("fault execmethod SetWDT mode=noout times=1", True),
                                    ("fault execmethod SetWDT hr=RPC_S_CALL_FAILED mode=applied times=1", False)):
            with self.subTest(fault):
                was = board()
                before = len(prog.frames())
                self.click_start()
                wait_board("started", running="yes", starts=int(was["starts"]) + 1)
                self.page_frame("WDT is Running", after=before, caption="Stop")
                mark = journal_mark()
                SERVICE.cmd(fault)
                before = len(prog.frames())
                self.click_start()
                wait_board("stopped without an answer", running="no", stops=int(was["stops"]) + 1)
                self.page_frame("Stop WTD Fail.", after=before, caption="Stop", what="the unconfirmed stop")
                if reading_lost:
                    # One lost temperature reading: the program reconnects, every page restarts.
                    SERVICE.cmd("fault execmethod GetValue hr=RPC_S_CALL_FAILED times=1")
                sent = wait_commands(mark, 2, "the stop and what the reconnection sent")
                self.assertEqual((0, 0, 0), sent[1][:3], "the stop again, not a start")
                self.page_frame("WDT is Stopped", after=before, caption="Start")
                now = board()
                self.assertEqual(("no", int(was["starts"]) + 1, was["expiries"]),
                                 (now["running"], int(now["starts"]), now["expiries"]))

    def test_9d_stop_the_board_did_not_take_goes_on_reloading_and_is_sent_again(self):
        prog = self.prog
        # Stopped (test 9c): 20 s with reloads every 2 s.
        self.type_timeout("20")
        prog.click_at(RELOAD_BOX)
        was = board()
        self.click_start()
        started = wait_board("started for 20 s", running="yes", timeout=20, unit=0, starts=int(was["starts"]) + 1)
        wait_board("reloaded", reloads_from=int(started["reloads"]))
        # The board's watchdog goes missing around the stop, which it answers with -1 and
        # leaves running.
        mark = journal_mark()
        SERVICE.cmd("board wdt absent")
        before = len(prog.frames())
        self.click_start()
        wait_command(mark, (0, 0, 0), "the stop")
        SERVICE.cmd("board wdt present")
        self.page_frame("Stop WTD Fail.", after=before, caption="Stop", what="the stop the board did not take")
        # Reloaded still: 8 s of the 20 s countdown pass at once just after each reload, three
        # times, more than the whole timeout, and it never runs out.
        reloads = int(board()["reloads"])
        for _ in range(3):
            reloads = int(wait_board("reloaded", reloads_from=reloads)["reloads"])
            SERVICE.cmd("board wdt elapse=8")
        now = wait_board("reloaded after the last 8 s", reloads_from=int(board()["reloads"]))
        self.assertEqual(("yes", was["expiries"], was["stops"]), (now["running"], now["expiries"], now["stops"]))
        states = self.states_drawn(before)
        self.assertNotIn("WDT is Stopped", states)
        self.assertEqual("Stop WTD Fail.", states[-1])
        # The next click sends the stop again, never a start.
        self.click_stop(int(was["stops"]) + 1)
        self.assertEqual([(0, 0, 0)] * 2, [c[:3] for c, _ in commands(mark) if c[0] == 0])

    def test_9e_reload_the_board_did_not_take_is_shown_and_reloading_goes_on(self):
        prog = self.prog
        was = board()
        self.click_start()   # 20 s with reloads (test 9d)
        started = wait_board("started for 20 s", running="yes", timeout=20, starts=int(was["starts"]) + 1)
        wait_board("reloaded", reloads_from=int(started["reloads"]))
        before = len(prog.frames())
        SERVICE.cmd("board wdt absent")
        self.page_frame("Reload WTD Fail.", after=before, caption="Stop", what="the reload answered -1")
        mark = journal_mark()
        self.assertEqual([(1, 20, 0)] * 2, [c[:3] for c in wait_commands(mark, 2, "two more reloads")[:2]])
        answering = len(prog.frames())
        SERVICE.cmd("board wdt present")
        self.page_frame("WDT is Running", after=answering, caption="Stop", what="a good reload again")
        # No lost connection: nothing restarted, no "Server is OFF Line".
        self.assertEqual(started["starts"], board()["starts"])
        self.assertNotIn("Server is OFF Line", [prog.status_of(f) for f in prog.frames()[before:]])
        self.click_stop(int(was["stops"]) + 1)

    def test_9f_start_refused_without_a_status_is_not_shown_running(self):
        prog = self.prog
        # Stopped with 20 s and reloads (test 9e); the board now takes at most 10 s, the page
        # still offers 255. The refusal comes without its status.
        SERVICE.cmd("board wdt present max=10")
        try:
            was = board()
            mark = journal_mark()
            SERVICE.cmd("fault execmethod SetWDT mode=lacking:status times=1")
            before = len(prog.frames())
            self.click_start()
            self.page_frame("Start Not Confirmed.", after=before, caption="Stop", what="the start without a status")
            sent = wait_commands(mark, 2, "the start and a reload")
            self.assertEqual([(0, 20, 0, OK), (1, 20, 0, OK)], sent[:2])
            self.assertEqual(("no", was["starts"]), (board()["running"], board()["starts"]))
            before_stop = len(prog.frames())
            self.click_start()
            self.page_frame("WDT is Stopped", after=before_stop, caption="Start")
            self.assertEqual((0, 0, 0, OK), commands(mark)[-1][0])
            self.assertNotIn("WDT is Running", self.states_drawn(before))
        finally:
            SERVICE.cmd("board wdt present max=255")


class WdtUnconfirmedStartTest(WdtPageBase):
    """The watchdog query at login lost once (the page keeps 255 as its maximum), the board's
    maximum 5, and an automatic start of 10 s with reloads (every second), which the board
    refuses."""
    INI = "[SETUP]\nValue=1\n[WDT]\nValue=10 1 1 1\n"
    BOARD = ("board wdt present max=5", "fault execmethod SetWDT hr=WBEM_E_FAILED times=1")

    def test_start_the_board_refused_is_never_shown_running(self):
        prog = self.prog
        sent = wait_commands(0, 3, "the lost query, the start and a reload")
        self.assertEqual([(2, 0, 0, "0x80041001"), (0, 10, 0, OK), (1, 10, 0, OK)], sent[:3])
        self.assertEqual("no", board()["running"])
        before = len(prog.frames())
        prog.show_page("WDT")
        frame = self.page_frame("Start Not Confirmed.", after=before, caption="Stop")
        self.assertTrue([d for d in frame if d.text == "WDT(0~255)" and (d.x, d.y) == RANGE_AT])
        before = len(prog.frames())
        self.click_start()
        self.page_frame("WDT is Stopped", after=before, caption="Start")
        self.assertEqual((0, 0, 0, OK), commands()[-1][0])
        self.assertFalse([d for f in prog.frames() for d in f if d.text == "WDT is Running"],
                         "never shown running")


if __name__ == "__main__":
    run_with_service(sys.modules[__name__])
