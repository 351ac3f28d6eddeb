"""The temperature and fan pages, end to end: the real QorvPlus.exe under Wine against the hosted
board simulator's demo board, logged in automatically with logging on and a limit loaded from
Set.ini. What the pages drew is read from Wine's GDI+ trace, the hourly log from the program's
folder, the board from the simulator."""
import os
import re
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from qorv_e2e import QorvProgram, pixels_near, run_with_service, wait_for  # noqa: E402
from qorv_e2e import drawn_at as find, edit_texts as edit_text_in  # noqa: E402

ARGS = None
SERVICE = None
TEXT = 0xFF009FB9
RED = 0xFFFF0000
BAR_CAPTIONS = (0xFFFFFFFF, QorvProgram.BAR_HOVER)   # a bar caption, plain or hovered
BAR_BOTTOM = 86
BELOW_BAR = 88      # below the bar's rule (rows 86 and 87, near the hovered caption's colour)
TIME_TEXT = r"\d\d:\d\d:\d\d (Mon|Tue|Wed|Thu|Fri|Sat|Sun),(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \d\d,\d{4}"

# Automatic local login with sensor logging (1 + 4); the first sensor's limits 70 and 10.
SET_INI = "[SETUP]\nValue=5\n[TEMP]\nValue=70 10 0\n"

# The demo board's sensors in row order: name, stored reading, shown text.
TEMPERATURES = [("CPU Temperature", "45"), ("System Temperature", "38"),
                ("Chipset Temperature", "97"), ("Ambient Temperature", "-6")]
FANS = [("CPU Fan", "2400"), ("System Fan", "1800")]


def alert_box(row):
    return (498, 199 + 51 * row)


def high_edit(row):
    return (319, 200 + 51 * row)


def name_box(row):
    """A row's name box on a temperature page (left, top, right, bottom)."""
    return (100, 188 + 52 * row, 205, 208 + 52 * row)


def below_row(row, rows):
    """From the bottom of a row's name and value boxes down to the next row's separator, or,
    below the last row, as far again as a line of text."""
    top = 208 + 52 * row
    return (100, top, 275, 220 + 50 * row if row < rows - 1 else top + 24)


def row_colour(frame, row, name, value, width=105):
    """The colour of a row's name and value, when both are drawn where the row puts them."""
    y = 188.0 + 52 * row
    n, v = find(frame, name, 100, y), find(frame, value, 210, y)
    if not (n and v and (n.w, n.h) == (width, 20) and (v.w, v.h) == (width, 20)):
        return None
    return n.color if n.color == v.color else "mixed"


class SensorPagesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        SERVICE.cmd("reset")
        # Without digital lines: no DIO page reading every 50 ms beside the sensor pages.
        SERVICE.cmd("board dio absent")
        cls.started = time.localtime()
        cls.prog = QorvProgram(ARGS.exe, ARGS.winlist, ini=SET_INI).start()
        cls.prog.wait_drawn_at("Local(127.0.0.1)", 24, 4, timeout=60)

    @classmethod
    def tearDownClass(cls):
        cls.prog.stop()

    def temperature_frame(self, predicate=lambda f: True, after=0, what="the temperature page", timeout=30):
        def shown(f):
            return find(f, "Value(C)", 202, 145) and predicate(f)
        return self.prog.wait_frame(shown, timeout, after=after, what=what)

    def test_1_rows_headers_and_limits_drawn_where_the_page_puts_them(self):
        frame = self.temperature_frame(lambda f: all(row_colour(f, i, n, v) for i, (n, v) in enumerate(TEMPERATURES)),
                                       what="the four rows of the demo board")
        for i, (name, value) in enumerate(TEMPERATURES):
            # Chipset (97 above 85) is out of limits, but its Alert box is not checked.
            self.assertEqual(TEXT, row_colour(frame, i, name, value), name)
            d = find(frame, name, 100, 188.0 + 52 * i)
            self.assertEqual((18, "Arial", True), (d.size, d.family, d.bold), name)
        for k, header in enumerate(["Value(C)", "High Limit", "Low Limit", "Alert"]):
            d = find(frame, header, 202.0 + 90 * k, 145)
            self.assertTrue(d, header)
            self.assertEqual((12, TEXT, True), (d.size, d.color, d.bold), header)
        title = find(frame, "Temperature Sensors", 87, 115)
        self.assertTrue(title)
        # The firmware's limits in the edits, the loaded ones in the first row's.
        self.assertEqual(["70"], edit_text_in(frame, 0, 279))
        self.assertEqual(["10"], edit_text_in(frame, 0, 371))
        self.assertEqual(["85"], edit_text_in(frame, 2, 279))
        self.assertEqual(["246"], edit_text_in(frame, 3, 371))
        self.assertEqual(None, find(frame, "Value(RPM)"), "the fan page is hidden")

    def test_1b_names_and_bar_captions_cut_at_their_boxes_on_screen(self):
        # Every name wraps in its 105-pixel box ("CPU" / "Temperature") and "Smart Fan" in its
        # bar button: the second lines are cut at the boxes, on the screen (the trace shows the
        # boxes only). The shot counts once it shows every name and the bar's captions.
        prog = self.prog
        self.temperature_frame(lambda f: all(row_colour(f, i, n, v) for i, (n, v) in enumerate(TEMPERATURES)),
                               what="the four rows of the demo board")
        main, bar = prog.bar_buttons()
        smart = bar["Smart Fan"]
        smart_box = (smart["x"] - main["x"], 71, smart["x"] - main["x"] + smart["w"], BAR_BOTTOM)
        bar_left = min(b["x"] - main["x"] for b in bar.values())

        def caption(image, rect):
            return [p for colour in BAR_CAPTIONS for p in pixels_near(image, rect, colour)]

        def complete(image):
            return (all(pixels_near(image, name_box(i), TEXT) for i in range(len(TEMPERATURES)))
                    and caption(image, smart_box))
        image = prog.wait_shot("boxed-texts", complete, what="the rows' names and the bar on the screen")
        for i, (name, _) in enumerate(TEMPERATURES):
            self.assertEqual([], pixels_near(image, below_row(i, len(TEMPERATURES)), TEXT)[:10],
                             "%s drawn below its box" % name)
        self.assertEqual([], caption(image, (bar_left, BELOW_BAR, 540, BELOW_BAR + 16))[:10],
                         "a bar caption drawn below the bar")

    def test_2_hourly_log_written_with_the_out_of_limit_mark(self):
        def log_files():
            names = [n for n in os.listdir(self.prog.dir) if n.startswith("Log_")]
            return names if any(self.sections(n).get("TEMP") for n in names) else None
        names = wait_for(log_files, 30, interval=0.5, what="a temperature log entry")
        hours = {time.strftime("Log_%m_%d_%Y %H.log", t) for t in (self.started, time.localtime())}
        self.assertTrue(set(names) <= hours, "%r not named by the hour %r" % (names, hours))
        sections = {}
        for n in names:
            for section, entries in self.sections(n).items():
                sections.setdefault(section, []).extend(entries)
        # Chipset is out of its limits and checks them: "**" follows at once; Ambient does not
        # check its limits, so its 250 gets none.
        temp = ("CPU Temperature => 45 System Temperature => 38 Chipset Temperature => 97 **"
                "Ambient Temperature => 250 ")
        for key, value in sections["TEMP"]:
            self.assertEqual(temp, key)
            self.assertRegex(value, "^%s$" % TIME_TEXT)
        self.assertIn(("CPU Fan => 2400 System Fan => 1800 "), [k for k, _ in sections["FAN"]])

    def sections(self, name):
        out, section = {}, None
        with open(os.path.join(self.prog.dir, name), errors="replace") as f:
            for line in f.read().splitlines():
                m = re.match(r"^\[(.*)\]$", line)
                if m:
                    section = m.group(1)
                    out.setdefault(section, [])
                elif "=" in line and section:
                    key, value = line.rsplit("=", 1)
                    out[section].append((key, value))
        return out

    def test_3_alert_box_turns_the_out_of_limit_row_red(self):
        before = len(self.prog.frames())
        self.prog.click_at(alert_box(2))
        frame = self.temperature_frame(lambda f: row_colour(f, 2, "Chipset Temperature", "97") == RED, after=before,
                                       what="the Chipset row in red")
        self.assertEqual(TEXT, row_colour(frame, 0, "CPU Temperature", "45"), "a row within limits stays")
        self.assertEqual(TEXT, row_colour(frame, 3, "Ambient Temperature", "-6"), "its box is not checked")

    def test_4_typed_limit_takes_effect_without_a_poll(self):
        prog = self.prog
        prog.click_at(alert_box(0))
        # Keep the worker's next reading inside the board, so only the edit can change the row.
        SERVICE.cmd("hold execmethod GetValue")
        try:
            self.assertEqual("held", SERVICE.cmd("wait-held execmethod GetValue 20000"))
            polls = SERVICE.cmd("journal count step=execmethod target=GetValue")
            before = len(prog.frames())
            prog.click_at(high_edit(0))
            prog.key("BackSpace", "BackSpace")
            prog.xdo("type", "--delay", 60, "40")
            frame = self.temperature_frame(
                lambda f: edit_text_in(f, 0, 279) == ["40"] and row_colour(f, 0, "CPU Temperature", "45") == RED,
                after=before, what="45 above the typed high limit 40, in red")
            self.assertEqual(TEXT, row_colour(frame, 1, "System Temperature", "38"))
            self.assertEqual(polls, SERVICE.cmd("journal count step=execmethod target=GetValue"), "no poll meanwhile")
        finally:
            SERVICE.cmd("release execmethod GetValue")

    def test_5_connection_lost_then_polling_resumes(self):
        prog = self.prog
        SERVICE.cmd("power local off")
        # "Server is OFF Line" reaches a frame only when the shown page sees the loss first: the
        # hidden fan page's report is overwritten by the reconnect attempts' text before any
        # frame is composed. The attempts' text is drawn in either case.
        prog.wait_drawn_at("Connecting to the server...", 140, 4, timeout=30)
        SERVICE.cmd("board temp 0x11 value=52")
        before = len(prog.frames())
        SERVICE.cmd("power local on")
        frame = self.temperature_frame(
            lambda f: row_colour(f, 1, "System Temperature", "52") and prog.status_of(f) == "",
            after=before, timeout=60, what="the new reading after the reconnection, status cleared")
        self.assertEqual(TEXT, row_colour(frame, 1, "System Temperature", "52"))

    def test_6_fan_page(self):
        prog = self.prog
        before = len(prog.frames())
        prog.show_page("FAN")

        def fan_rows(f):
            return find(f, "Value(RPM)", 202, 145) and all(
                row_colour(f, i, n, v, width=100) for i, (n, v) in enumerate(FANS))
        frame = prog.wait_frame(fan_rows, 30, after=before, what="the fan page's rows")
        for i, (name, value) in enumerate(FANS):
            self.assertEqual(TEXT, row_colour(frame, i, name, value, width=100), name)
        for k, header in enumerate(["High Limit", "Low Limit", "Alert"], start=1):
            self.assertTrue(find(frame, header, 202.0 + 90 * k, 145), header)
        self.assertEqual(["6000"], edit_text_in(frame, 0, 279))
        self.assertEqual(["600"], edit_text_in(frame, 1, 371))
        self.assertEqual(None, find(frame, "Value(C)"), "the temperature page is hidden")
        self.assertEqual(None, find(frame, "CPU Temperature"))


if __name__ == "__main__":
    run_with_service(sys.modules[__name__])
