"""The smart fan page, end to end: the real QorvPlus.exe under Wine against the hosted board
simulator's demo board (0x30 "CPU Smart Fan": EC layout, automatic, curve 30/45/50/2; 0x31
"System Smart Fan": SIO layout, manual, duty 128), logged in automatically. What the page drew
is read from Wine's GDI+ trace, what it sent from the simulator. Then a saved entry from another
board, loaded on one whose fan is manual only."""
import os
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from qorv_e2e import QorvProgram, run_with_service, wait_for  # noqa: E402

ARGS = None
SERVICE = None
TEXT = 0xFF1288A1
BAR_HOVER = 0xFF23899F
WS_VISIBLE = 0x10000000

# Automatic local login; no "SmartFan" section yet.
SET_INI = "[SETUP]\nValue=1\n"

EC_LABELS = ["Stop", "Start", "Duty(0~100)", "Slope"]

# Main-window coordinates of the page's controls (page coordinates plus (14,86)).
NAME_BOX = (464, 186)
SET_BUTTON = (472, 390)
MANUAL_RADIO = (200, 392)
AUTO_RADIO = (100, 392)


def fan_button(i):
    return (468, 210 + 24 * i)


def edit(k):
    return (72 + 88 * (k % 4) + 40, (174 if k < 4 else 220) + 13)


def find(frame, text, x=None, y=None):
    hits = [d for d in frame if d.text == text and (x is None or d.x == x) and (y is None or d.y == y)]
    return hits[-1] if hits else None


def edit_texts(frame, row=0):
    """What the four edits of a row drew, left to right ("" where an edit drew nothing)."""
    top = 174 if row == 0 else 220
    texts = []
    for k in range(4):
        left = 72 + 88 * k
        hits = [d.text for d in frame if left <= d.x < left + 81 and top <= d.y < top + 26 and d.size == 18]
        texts.append(hits[-1] if hits else "")
    return texts


def labels_at(frame, y):
    return [d.text for d in sorted((d for d in frame if d.y == y and d.size == 15 and d.x < 420), key=lambda d: d.x)]


def field(answer, key):
    m = re.search(r"(?:^| )%s=(\S+)" % re.escape(key), answer)
    return m.group(1) if m else None


class SmartFanPageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        SERVICE.cmd("reset")
        cls.prog = QorvProgram(ARGS.exe, ARGS.winlist, ini=SET_INI).start()
        cls.prog.wait_drawn_at("Local(127.0.0.1)", 24, 4, timeout=60)

    @classmethod
    def tearDownClass(cls):
        cls.prog.stop()

    def page_frame(self, predicate=lambda f: True, after=0, what="the smart fan page", timeout=30):
        def shown(f):
            return find(f, "Smart Fan(C)", 87, 115) and predicate(f)
        return self.prog.wait_frame(shown, timeout, after=after, what=what)

    def test_1_fan_zero_labels_and_curve(self):
        # The automatic login loaded the settings: without a key the selected fan is sent as read.
        sent = SERVICE.cmd("journal step=execmethod target=SetValue")
        self.assertIn("{Id:VT_I4=48,Value1:VT_I4=36842782,Value2:VT_I4=0}", sent)
        self.assertEqual(1, len(sent.splitlines()))

        before = len(self.prog.frames())
        self.prog.show_page("Smart Fan")
        frame = self.page_frame(lambda f: edit_texts(f) == ["30", "45", "50", "2"], after=before,
                                what="fan 0's curve in the edits")
        self.assertEqual(EC_LABELS, labels_at(frame, 155))
        for k, label in enumerate(EC_LABELS):
            d = find(frame, label, 75 + 90 * k, 155)
            self.assertTrue(d, label)
            self.assertEqual((15, TEXT, True, "Arial"), (d.size, d.color, d.bold, d.family), label)
        self.assertEqual([], labels_at(frame, 205), "no second row in the EC layout")
        name = find(frame, "CPU Smart Fan", 432, 174)
        self.assertTrue(name)
        self.assertEqual((15, TEXT), (name.size, name.color))
        self.assertTrue(find(frame, "Set"), "the Set button's caption")
        self.assertEqual(["", "", "", ""], edit_texts(frame, row=1))

    def test_2_second_fan_from_the_list(self):
        prog = self.prog
        before = len(prog.frames())
        prog.click_at(NAME_BOX)
        prog.wait_frame(lambda f: find(f, "System Smart Fan") and find(f, "CPU Smart Fan", 432, 174), 30,
                        after=before, what="the fan list open")
        before = len(prog.frames())
        prog.click_at(fan_button(1))
        frame = self.page_frame(lambda f: find(f, "System Smart Fan", 432, 174) and edit_texts(f)[0] == "51",
                                after=before, what="the second fan in manual mode")
        self.assertEqual(["Duty(0~100)"], labels_at(frame, 155))
        self.assertEqual(["51", "", "", ""], edit_texts(frame))
        self.assertIsNone(find(frame, "CPU Smart Fan"), "the list is closed")

    def test_3_manual_60_set_changes_the_fan(self):
        prog = self.prog
        prog.click_at(MANUAL_RADIO)
        prog.click_at(edit(0))
        prog.key("BackSpace", "BackSpace", "BackSpace")
        prog.xdo("type", "--delay", 60, "60")
        self.page_frame(lambda f: edit_texts(f)[0] == "60", what="60 typed")
        read_back = "journal count step=execmethod target=GetValue in={ID:VT_I4=49}"
        readings = SERVICE.cmd(read_back)
        prog.click_at(SET_BUTTON)
        self.wait_fan("0x31", duty="153", mode="manual")
        sent = SERVICE.cmd("journal step=execmethod target=SetValue").splitlines()[-1]
        self.assertIn("{Id:VT_I4=53,Value1:VT_I4=60,Value2:VT_I4=-4949956}", sent)
        wait_for(lambda: SERVICE.cmd(read_back) != readings, 30, interval=0.3, what="the fan read back")
        frame = self.fresh_frame()
        self.assertTrue(find(frame, "Set"), "the caption back to Set")
        self.assertIsNone(find(frame, "Setting"))
        self.assertEqual(["Duty(0~100)"], labels_at(frame, 155))

    def fresh_frame(self):
        """A frame composed from now on: the mouse onto the FAN bar button asks for one."""
        prog = self.prog
        bar = prog.bar_buttons()[1]["FAN"]
        mark = len(prog.frames())
        prog.move_mouse(bar["x"] + bar["w"] // 2, bar["y"] + bar["h"] // 2)
        return prog.wait_frame(lambda f: any(d.text == "FAN" and d.y == 71 and d.color == BAR_HOVER for d in f), 30,
                               after=mark, what="a frame with the FAN bar button hovered")

    def select_fan(self, i, name):
        prog = self.prog
        prog.click_at(NAME_BOX)
        before = len(prog.frames())
        prog.click_at(fan_button(i))
        return self.page_frame(lambda f: find(f, name, 432, 174) and not find(f, "CPU Smart Fan" if i else "System Smart Fan"),
                               after=before, what="%s selected" % name)

    def wait_fan(self, fan_id, **fields):
        def matches():
            answer = SERVICE.cmd("get object %s" % fan_id)
            return answer if all(field(answer, k) == v for k, v in fields.items()) else None
        return wait_for(matches, 30, interval=0.3, what="%s with %r" % (fan_id, fields))

    def test_4_save_and_load_round_trip_the_curves(self):
        prog = self.prog
        self.select_fan(0, "CPU Smart Fan")
        prog.save_settings()
        # The second fan was read back at 60 percent (raw 153 = 0x99) by the Set before.
        self.assertEqual({"CPU Smart Fan": "2322d1e 0 660002", "System Smart Fan": "4b3c2d1e ffb4783c 990004"},
                         prog.ini_section("SmartFan"))

        # Both curves change behind the page's back; loading sends the selected fan's again.
        SERVICE.cmd("board smartfan 0x30 value1=0x0A0A0A0A")
        SERVICE.cmd("board smartfan 0x31 mode=auto value1=0x01020304 value2=0x05060708")
        prog.load_settings()
        self.wait_fan("0x30", value1="0x02322D1E", mode="auto")

        before = len(prog.frames())
        prog.show_page("Smart Fan")
        self.page_frame(lambda f: edit_texts(f) == ["30", "45", "50", "2"], after=before, what="fan 0's loaded curve")
        # The second fan's loaded record is shown when it is selected and sent with its own Set.
        self.select_fan(1, "System Smart Fan")
        before = len(prog.frames())
        prog.click_at(AUTO_RADIO)
        frame = self.page_frame(lambda f: edit_texts(f) == ["30", "45", "60", "75"], after=before,
                                what="fan 1's saved curve")
        self.assertEqual(["60", "120", "180", "255"], edit_texts(frame, row=1))
        self.assertEqual(["1st Temp", "2nd Temp", "3rd Temp", "4th Temp"], labels_at(frame, 155))
        self.assertEqual(["1st Duty", "2nd Duty", "3rd Duty", "4th Duty"], labels_at(frame, 205))
        self.assertEqual("0x01020304", field(SERVICE.cmd("get object 0x31"), "value1"), "not sent before its Set")
        prog.click_at(SET_BUTTON)
        self.wait_fan("0x31", value1="0x4B3C2D1E", value2="0xFFB4783C", mode="auto")

    def test_5_set_with_the_board_off(self):
        prog = self.prog
        # A reconnection attempt waits inside the simulator, so that its "Connecting to the
        # server..." cannot take the place of what "Set" wrote (a poll may see the loss first).
        SERVICE.cmd("hold connect")
        SERVICE.cmd("power local off")
        try:
            before = len(prog.frames())
            prog.click_at(SET_BUTTON)
            frame = prog.wait_frame(lambda f: prog.status_of(f) == "Server is OFF Line" and find(f, "Set"), 30,
                                    after=before, what="Server is OFF Line after Set")
            self.assertIsNone(find(frame, "Setting"))
            self.assertEqual("held", SERVICE.cmd("wait-held connect 20000"), "the reconnection started")
            # Counted before the reconnection can end: an idle page composes no further frame.
            offline = len(prog.frames())
        finally:
            SERVICE.cmd("power local on")
            SERVICE.cmd("release connect")
        before = SERVICE.cmd("journal count step=execmethod target=SetValue")
        self.page_frame(lambda f: prog.status_of(f) == "", after=offline, timeout=60, what="reconnected")
        prog.click_at(MANUAL_RADIO)
        prog.click_at(SET_BUTTON)
        wait_for(lambda: SERVICE.cmd("journal count step=execmethod target=SetValue") != before, 30, interval=0.3,
                 what="a Set after the reconnection")


class LoadOnAManualOnlyFanTest(unittest.TestCase):
    """A "SmartFan" entry written where the fan had both modes (status 0: the SIO layout, both
    modes, automatic, duty 0), loaded by the automatic login on a board whose fan 0x30 is manual
    only (EC layout): the entry gives the curve, the duty and the mode chosen, the board's
    reading which modes the fan has and its layout."""

    def test_the_load_sends_the_mode_the_fan_has(self):
        SERVICE.cmd("reset")
        SERVICE.cmd("board smartfan 0x30 modes=1 mode=manual duty=128")
        prog = QorvProgram(ARGS.exe, ARGS.winlist, ini=SET_INI + "[SmartFan]\nCPU Smart Fan=2322d1e 0 0\n").start()
        try:
            prog.wait_drawn_at("Local(127.0.0.1)", 24, 4, timeout=60)
            # The fan is read back after the command.
            wait_for(lambda: SERVICE.cmd("journal count step=execmethod target=GetValue in={ID:VT_I4=48}") == "2",
                     30, interval=0.3, what="the loaded fan sent and read back")
            sent = SERVICE.cmd("journal step=execmethod target=SetValue").splitlines()
            self.assertEqual(1, len(sent), sent)
            # Manual (Id 0x34); duty 0 shows as 1 percent, which is sent, and Value2 as saved.
            self.assertIn(" in={InPack:VT_UNKNOWN={Id:VT_I4=52,Value1:VT_I4=1,Value2:VT_I4=0}} ", sent[0])
            fan = SERVICE.cmd("get object 0x30")
            self.assertEqual(("manual", "3"), (field(fan, "mode"), field(fan, "duty")), fan)

            before = len(prog.frames())
            prog.show_page("Smart Fan")
            frame = prog.wait_frame(lambda f: find(f, "Smart Fan(C)", 87, 115) and edit_texts(f)[0] == "1", 30,
                                    after=before, what="the loaded duty in the page")
            self.assertEqual(["Duty(0~100)"], labels_at(frame, 155))
            self.assertEqual(["1", "", "", ""], edit_texts(frame))
            radios = {c["text"]: bool(c["style"] & WS_VISIBLE) for c in prog.main_window()["children"]
                      if c["text"] in ("Auto", "Manual")}
            self.assertEqual({"Auto": False, "Manual": True}, radios)
        finally:
            prog.stop()


if __name__ == "__main__":
    run_with_service(sys.modules[__name__])
