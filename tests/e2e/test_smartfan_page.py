"""The smart fan page, end to end: the real QorvPlus.exe under Wine against the hosted board
simulator's demo board (0x30 "CPU Smart Fan": EC layout, automatic, curve 30/45/50/2; 0x31
"System Smart Fan": SIO layout, manual, duty 128), logged in automatically. What the page drew
is read from Wine's GDI+ trace, what it sent from the simulator. Then saved entries in a mode
the fan lacks (from another board, or from before the board's fans changed), loaded on a fan
that is manual only: left out, so the fan keeps what the board has; also where the fan's first
reading failed, and a fan still unread, read when it is selected."""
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


def page_frame(prog, predicate=lambda f: True, after=0, what="the smart fan page", timeout=30):
    def shown(f):
        return find(f, "Smart Fan(C)", 87, 115) and predicate(f)
    return prog.wait_frame(shown, timeout, after=after, what=what)


def select_fan(prog, i, name):
    prog.click_at(NAME_BOX)
    before = len(prog.frames())
    prog.click_at(fan_button(i))
    return page_frame(prog, lambda f: find(f, name, 432, 174) and not find(f, "CPU Smart Fan" if i else "System Smart Fan"),
                      after=before, what="%s selected" % name)


def radios_shown(prog):
    return {c["text"]: bool(c["style"] & WS_VISIBLE) for c in prog.main_window()["children"]
            if c["text"] in ("Auto", "Manual")}


def set_values():
    return SERVICE.cmd("journal step=execmethod target=SetValue").splitlines()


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
        return page_frame(self.prog, predicate, after, what, timeout)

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
        prog.wait_focus(1500)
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
        return select_fan(self.prog, i, name)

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


class LoadInAModeTheFanLacksTest(unittest.TestCase):
    """Saved entries of an automatic fan ("SmartFan" status 0: automatic, duty 0), loaded where
    the fan is manual only at duty 128 (EC layout). The entry is left out for that fan: nothing
    is sent for it, it keeps duty 128, and the page shows the board's reading (Manual, 51). A
    press of "Set" at the end proves what was sent before it: its command comes after any the
    Load's own thread sent."""

    def start(self, ini, *board):
        SERVICE.cmd("reset")
        for line in board:
            SERVICE.cmd(line)
        prog = QorvProgram(ARGS.exe, ARGS.winlist, ini=SET_INI + "[SmartFan]\n" + ini).start()
        self.addCleanup(prog.stop)
        prog.wait_drawn_at("Local(127.0.0.1)", 24, 4, timeout=60)
        return prog

    def assert_shows_the_reading(self, prog, frame):
        self.assertEqual(["Duty(0~100)"], labels_at(frame, 155))
        self.assertEqual(["51", "", "", ""], edit_texts(frame))
        self.assertEqual({"Auto": False, "Manual": True}, radios_shown(prog))

    def assert_left_out(self, prog, fan_id, name, sent_before):
        """The fan keeps duty 128 and the page shows it; then "Set" on the page as shown (manual,
        51), whose command must follow just those sent before."""
        before = len(prog.frames())
        prog.show_page("Smart Fan")
        frame = page_frame(prog, lambda f: find(f, name, 432, 174) and edit_texts(f)[0] == "51", after=before,
                           what="the board's duty in the page")
        self.assert_shows_the_reading(prog, frame)
        fan = SERVICE.cmd("get object 0x%x" % fan_id)
        self.assertEqual(("manual", "128"), (field(fan, "mode"), field(fan, "duty")), fan)
        prog.click_at(SET_BUTTON)
        wait_for(lambda: len(set_values()) > len(sent_before), 30, interval=0.3, what="the Set sent")
        self.assertEqual(sent_before + ["{Id:VT_I4=%d,Value1:VT_I4=51,Value2:VT_I4=0}" % (fan_id | 4)],
                         [re.search(r"\{Id:[^}]*\}", line).group(0) for line in set_values()])

    def test_1_the_automatic_login_leaves_out_the_selected_fans_entry(self):
        prog = self.start("CPU Smart Fan=2322d1e 0 0\n", "board smartfan 0x30 modes=1 mode=manual duty=128")
        self.assert_left_out(prog, 0x30, "CPU Smart Fan", [])

    def test_2_another_fans_entry_at_the_login_and_at_setups_load(self):
        prog = self.start("System Smart Fan=1020304 5060708 0\n",
                          "board smartfan 0x31 layout=ec modes=1 mode=manual duty=128")
        # The login's Load sends fan 0, which has no entry, as read, and reads it back.
        wait_for(lambda: SERVICE.cmd("journal count step=execmethod target=GetValue in={ID:VT_I4=48}") == "2",
                 30, interval=0.3, what="fan 0 sent and read back")
        as_read = ["{Id:VT_I4=48,Value1:VT_I4=36842782,Value2:VT_I4=0}"]
        self.assertEqual(as_read, [re.search(r"\{Id:[^}]*\}", line).group(0) for line in set_values()])

        prog.show_page("Smart Fan")
        frame = select_fan(prog, 1, "System Smart Fan")
        self.assert_shows_the_reading(prog, frame)

        # SETUP's Load with that fan selected.
        prog.load_settings()
        self.assert_left_out(prog, 0x31, "System Smart Fan", as_read)

    def test_3_a_fan_whose_first_reading_failed_is_read_before_its_entry(self):
        # Without temperatures and fans the smart fan page makes every GetValue: the first two
        # are its readings of fans 0 and 1 at its start.
        prog = self.start("CPU Smart Fan=1020304 5060708 0\n", "board clear temp", "board clear fan",
                          "board smartfan 0x30 modes=1 mode=manual duty=128",
                          "fault execmethod GetValue hr=E_FAIL times=2")
        read_48 = "journal count step=execmethod target=GetValue in={ID:VT_I4=48}"
        wait_for(lambda: SERVICE.cmd(read_48) == "2", 30, interval=0.3, what="fan 0 read again")
        # Both failed (E_FAIL); the Load read fan 0 again before its entry, fan 1 has none.
        readings = [(re.search(r"\{ID:VT_I4=(\d+)\}", line).group(1), field(line, "hr"))
                    for line in SERVICE.cmd("journal step=execmethod target=GetValue").splitlines()]
        self.assertEqual([("48", "0x80004005"), ("49", "0x80004005"), ("48", "0x00000000")], readings)
        self.assert_left_out(prog, 0x30, "CPU Smart Fan", [])

        # Fan 1, still unread, selected while its reading waits (a slow machine): the window
        # goes on drawing; then the machine goes off, and the page shows the lost connection.
        wait_for(lambda: SERVICE.cmd(read_48) == "3", 30, interval=0.3, what="fan 0 read back after the Set")
        SERVICE.cmd("hold execmethod GetValue")
        SERVICE.cmd("hold connect")
        try:
            frame = select_fan(prog, 1, "System Smart Fan")
            self.assertEqual("held", SERVICE.cmd("wait-held execmethod GetValue 20000"))
            self.assertEqual([], labels_at(frame, 155), "nothing known of the fan yet")
            SERVICE.cmd("power local off")
            before = len(prog.frames())
            SERVICE.cmd("release execmethod GetValue")
            prog.wait_frame(lambda f: prog.status_of(f) == "Server is OFF Line", 30, after=before,
                            what="Server is OFF Line after the reading")
            self.assertEqual("held", SERVICE.cmd("wait-held connect 20000"), "the reconnection started")
        finally:
            SERVICE.cmd("release execmethod GetValue")
            SERVICE.cmd("power local on")
            SERVICE.cmd("release connect")


if __name__ == "__main__":
    run_with_service(sys.modules[__name__])
