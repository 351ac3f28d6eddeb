"""The skinned controls under real input: the main window with a button, a check box and
three edits (tests/controls/demo), driven through the X server. What the controls tell their
parent shows as the title text, which the drawing trace reports."""
import os
import re
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from qorv_e2e import E2ETimeout, Program, arguments, wait_for  # noqa: E402

TITLE = "Qorv V1.33"
ARGS = None
WHITE = 0xFFFFFFFF
HOVER = 0xFF23899F          # stored as 0xFF9F8923
_RE_LINE = re.compile(r"GdipDrawLine \(\w+, \w+, ([-\d.]+), ([-\d.]+), ([-\d.]+), ([-\d.]+)\)")


class ControlsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.prog = Program(ARGS.exe, winlist=ARGS.winlist, trace=True, name="ControlsDemo.exe")
        cls.prog.start()
        cls.win = cls.prog.wait_window(TITLE)
        cls.prog.wait_drawn("ready")

    @classmethod
    def tearDownClass(cls):
        cls.prog.stop()

    def at(self, x, y):
        return self.win["x"] + x, self.win["y"] + y

    def away(self):
        self.prog.move_mouse(*self.at(300, 460))

    def last(self, text):
        hits = [d for d in self.prog.drawn_strings() if d.text == text]
        return hits[-1] if hits else None

    def carets(self):
        found = []
        for line in self.prog.trace_lines():
            m = _RE_LINE.search(line)
            if m:
                found.append(tuple(float(v) for v in m.groups()))
        return found

    def focus_edit(self, x, y, top, bottom):
        """Clicks an edit and waits for its caret (rows top to bottom) to blink: from then on
        typed keys reach it."""
        start = len(self.carets())
        self.prog.click(*self.at(x, y))
        return wait_for(lambda: [c for c in self.carets()[start:] if c[1] == top and c[3] == bottom],
                        what="the caret of the edit at y %d" % top)[-1]

    def test_1_digits_only_edit(self):
        # an empty edit: the caret 14 pixels into the box, from its top + 3 to its bottom - 8
        caret = self.focus_edit(80, 213, 203, 218)
        self.assertEqual((54, 203, 54, 218), caret)
        self.prog.xdo("type", "--delay", 80, "1a2")
        shown = self.prog.wait_drawn("12")
        self.assertEqual(18, shown.size)
        # the parent heard of all three keys (the platform's own text took each of them)
        self.prog.wait_drawn("edit 1015 3")
        self.assertIsNone(self.last("1a2"))

    def test_2_address_and_password_edits(self):
        self.focus_edit(150, 258, 243, 269)
        self.prog.xdo("type", "--delay", 80, "192.168.0.1x-")
        self.prog.wait_drawn("192.168.0.1")
        self.assertIsNone(self.last("192.168.0.1x-"))
        # a password edit's caret runs from its top + 8 to its bottom - 3
        caret = self.focus_edit(150, 308, 298, 324)
        self.assertEqual(54, caret[0])
        self.prog.xdo("type", "--delay", 80, "pw%")
        stars = self.prog.wait_drawn("***")
        self.assertEqual(30, stars.size)
        self.assertIsNone(self.last("pw%"))

    def test_3_escape_and_enter_in_an_edit_close_nothing(self):
        self.focus_edit(150, 258, 243, 269)
        self.prog.key("Escape", "Return", "Escape", "Return")
        # typed after the keys: handled in order, so once it shows the keys were handled
        self.prog.xdo("type", "--delay", 80, "9")
        self.prog.wait_drawn("192.168.0.19")
        self.assertTrue(self.prog.running())
        windows = self.prog.windows()
        self.assertTrue(any(w["text"] == TITLE and w["visible"] for w in windows), windows)

    def check_reports(self, since):
        """The check box's reports drawn after the first `since` strings, each once."""
        texts = [d.text for d in self.prog.drawn_strings()[since:] if d.text.startswith("check ")]
        return [t for i, t in enumerate(texts) if i == 0 or texts[i - 1] != t]

    def test_4_check_box_reports_every_click(self):
        label = self.prog.wait_drawn("Alert")
        self.assertEqual(0xFF000000, label.color)       # an absolute box: black label
        since = len(self.prog.drawn_strings())
        # both presses within the double-click time: the second is the platform's double click
        self.prog.double_click(*self.at(52, 162))
        try:
            wait_for(lambda: len(self.check_reports(since)) >= 2, what="a report of each click")
        except E2ETimeout:
            pass
        self.assertEqual(["check 1500 1", "check 1500 0"], self.check_reports(since))
        self.away()

    def test_5_button_hover_colour_and_click(self):
        self.away()
        temp = self.prog.wait_drawn("TEMP")
        self.assertEqual(WHITE, temp.color)
        self.assertTrue(temp.bold)
        self.assertEqual((135, 71), (temp.x, temp.y))   # text y absolute on the main window
        self.prog.move_mouse(*self.at(160, 60))
        wait_for(lambda: self.last("TEMP").color == HOVER, what="the hover colour")
        self.away()
        wait_for(lambda: self.last("TEMP").color == WHITE, what="the normal colour again")
        self.prog.click(*self.at(160, 60))
        self.prog.wait_drawn("clicked 1007")
        self.away()


if __name__ == "__main__":
    ARGS, argv = arguments()
    unittest.main(argv=argv, verbosity=2)
