"""The DIO page, end to end: the real QorvPlus.exe under Wine against the hosted board simulator's
demo board (8 inputs at 0xA5, 8 outputs at 0x0F), logged in automatically. What the page drew is
read from Wine's GDI+ trace (texts, and which picture went where), the board's lines from the
simulator."""
import os
import re
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from qorv_e2e import QorvProgram, run_with_service, wait_for  # noqa: E402

ARGS = None
SERVICE = None
TEXT = 0xFF009FB9
GREEN = (0x3C, 0xC8, 0x5A)       # the lit lamp's face
SLOT = 60                         # 482 / 8 lines

def lamp_at(row, k):
    """Top-left of line k's lamp, main-window coordinates (row 0 inputs, 1 outputs)."""
    return (44 + SLOT * k + 19, 216 + 164 * row)


def toggle_at(row, k):
    """Top-left of line k's toggle: the pin box at page (30 + 60k + 19, 94 or 258)."""
    return (14 + 30 + SLOT * k + 19, 86 + 94 + 164 * row)


class Pass:
    """What the window showed after a composition pass: its strings and {(x, y): picture
    pointer}."""

    def __init__(self, frame):
        self.strings = frame.strings
        self.pictures = {(p.x, p.y): p.picture for p in frame.pictures}

    def text_at(self, text, x, y):
        hits = [d for d in self.strings if d.text == text and (d.x, d.y) == (x, y)]
        return hits[-1] if hits else None

    def levels(self, place, on_picture):
        """The 8 line levels of a row as drawn (bit k: line k shown on), or None."""
        value = 0
        for k in range(8):
            picture = self.pictures.get(place(k))
            if picture is None:
                return None
            value |= (picture == on_picture) << k
        return value

    def is_dio(self):
        return self.text_at("Input Pin", 85, 102) is not None


def passes(prog):
    """Every finished pass of the program so far, oldest first."""
    return [Pass(f) for f in prog.composed()]


class DioPageTest(unittest.TestCase):
    lamp_on = None      # the picture pointer of the lit lamp
    toggle_on = None    # and of the switched-on toggle

    @classmethod
    def setUpClass(cls):
        SERVICE.cmd("reset")
        cls.prog = QorvProgram(ARGS.exe, ARGS.winlist, ini="[SETUP]\nValue=1\n").start()
        cls.prog.wait_drawn_at("Local(127.0.0.1)", 24, 4, timeout=60)
        cls.prog.show_page("DIO")

    @classmethod
    def tearDownClass(cls):
        cls.prog.stop()

    def dio_pass(self, predicate=lambda p: True, after=0, what="the DIO page", timeout=30):
        def find():
            for p in passes(self.prog)[after:]:
                if p.is_dio() and predicate(p):
                    return p
            return None
        return wait_for(find, timeout, interval=0.3, what=what)

    def shown(self, p, inputs, outputs):
        return (p.levels(lambda k: lamp_at(0, k), self.lamp_on) == inputs
                and p.levels(lambda k: lamp_at(1, k), self.lamp_on) == outputs
                and p.levels(lambda k: toggle_at(0, k), self.toggle_on) == inputs
                and p.levels(lambda k: toggle_at(1, k), self.toggle_on) == outputs)

    def wait_shown(self, inputs, outputs, after=0, timeout=30):
        return self.dio_pass(lambda p: self.shown(p, inputs, outputs), after=after, timeout=timeout,
                             what="inputs 0x%02X and outputs 0x%02X on the lamps and toggles" % (inputs, outputs))

    def board(self):
        return dict(f.split("=", 1) for f in SERVICE.cmd("get dio").split())

    def test_1_numbers_lamps_and_toggles_where_the_page_puts_them(self):
        cls = type(self)
        p = self.dio_pass(lambda p: all(p.pictures.get(lamp_at(r, k)) for r in (0, 1) for k in range(8)),
                          what="the DIO page with its sixteen lamps")
        for row, y in ((0, 150), (1, 314)):
            for k in range(8):
                d = p.text_at(" %d" % (k + 1), 43 + SLOT * k, y)
                self.assertTrue(d, "line number %d of row %d" % (k + 1, row))
                self.assertEqual((SLOT, 22), (d.w, d.h))
                self.assertEqual((20, "Arial", True, TEXT), (d.size, d.family, d.bold, d.color))
        for caption, y in (("Input Pin", 102), ("Output Pin", 266)):
            d = p.text_at(caption, 85, y)
            self.assertEqual((20, True, TEXT), (d.size, d.bold, d.color), caption)
        self.assertEqual(None, p.text_at(" 9", 43 + SLOT * 8, 150), "eight lines a row")
        self.assertEqual(None, p.text_at("DIO", 87, 115), "the page draws no title")
        # Two lamp pictures and two toggle pictures split the lines the same way.
        lamps = {p.pictures[lamp_at(r, k)] for r in (0, 1) for k in range(8)}
        toggles = {p.pictures[toggle_at(r, k)] for r in (0, 1) for k in range(8)}
        self.assertEqual(2, len(lamps), lamps)
        self.assertEqual(2, len(toggles), toggles)

        # Which lamp is lit, from the screen: line 1 of the inputs (0xA5: high).
        from PIL import Image
        w = self.prog.main_window()
        screen = Image.open(self.prog.screenshot("dio")).convert("RGB")
        x, y = lamp_at(0, 0)
        lit = screen.getpixel((w["x"] + x + 9, w["y"] + y + 9)) == GREEN
        first = p.pictures[lamp_at(0, 0)]
        cls.lamp_on = first if lit else (lamps - {first}).pop()
        first = p.pictures[toggle_at(0, 0)]
        cls.toggle_on = first if lit else (toggles - {first}).pop()
        self.assertTrue(self.shown(p, 0xA5, 0x0F),
                        "inputs %r outputs %r" % (p.levels(lambda k: lamp_at(0, k), self.lamp_on),
                                                  p.levels(lambda k: lamp_at(1, k), self.lamp_on)))
        self.assert_screen_lamps(0xA5, 0x0F, screen)

    def assert_screen_lamps(self, inputs, outputs, screen=None):
        """The screen agrees with the trace on every lamp (a fresh screen: within a few seconds,
        as the frame is pushed right after the pass the trace shows)."""
        from PIL import Image
        w = self.prog.main_window()

        def wrong(image):
            found = []
            for row, levels in ((0, inputs), (1, outputs)):
                for k in range(8):
                    x, y = lamp_at(row, k)
                    pixel = image.getpixel((w["x"] + x + 9, w["y"] + y + 9))
                    if bool(levels >> k & 1) != (pixel == GREEN):
                        found.append("row %d line %d: %r" % (row, k, pixel))
            return found

        if screen is not None:
            self.assertEqual([], wrong(screen))
            return
        deadline = time.time() + 5
        while True:
            found = wrong(Image.open(self.prog.screenshot("dio-lamps")).convert("RGB"))
            if not found or time.time() > deadline:
                break
            time.sleep(0.2)
        self.assertEqual([], found)

    def test_2_click_on_an_output_box_switches_its_line(self):
        self.assertTrue(self.lamp_on, "needs the lamp pictures of test 1")
        before = len(passes(self.prog))
        SERVICE.cmd("board dio outputs=0")
        self.wait_shown(0xA5, 0x00, after=before)
        x, y = toggle_at(1, 2)
        self.prog.click_at((x + 11, y + 11))
        wait_for(lambda: self.board()["outputs"] == "0x00000004", 20, what="output line 2 high")
        self.wait_shown(0xA5, 0x04, after=before)

        before = len(passes(self.prog))
        self.prog.click_at((x + 11, y + 11))
        wait_for(lambda: self.board()["outputs"] == "0x00000000", 20, what="output line 2 low")
        self.wait_shown(0xA5, 0x00, after=before)

        # An input box is read-only: its line stays, the outputs are written as they are.
        writes = int(self.board()["writes"])
        x, y = toggle_at(0, 0)
        self.prog.click_at((x + 11, y + 11))
        wait_for(lambda: int(self.board()["writes"]) > writes, 20, what="the outputs written again")
        self.assertEqual("0x00000000", self.board()["outputs"])
        self.prog.move_mouse(0, 0)

    def written_words(self):
        """The data words of the writes so far, oldest first: on 8 output lines 0x01000000 to
        0x010000FF, 16777216 to 16777471 (the reads put 0)."""
        dump = SERVICE.cmd("journal dump step=put target=SetDIO name=InData value=InData:VT_I4=1677*")
        return [int(v) for v in re.findall(r"value=InData:VT_I4=(\d+)", dump)]

    def test_2b_double_click_on_an_output_box_switches_its_line_twice(self):
        self.assertTrue(self.lamp_on, "needs the lamp pictures of test 1")
        SERVICE.cmd("board dio outputs=0")
        self.wait_shown(0xA5, 0x00)
        writes = int(self.board()["writes"])
        words = len(self.written_words())
        before = len(passes(self.prog))
        x, y = toggle_at(1, 2)
        self.prog.double_click_at((x + 11, y + 11))
        wait_for(lambda: int(self.board()["writes"]) >= writes + 2, 20, what="two writes")
        self.assertEqual([0x01000004, 0x01000000], self.written_words()[words:])
        self.assertEqual("0x00000000", self.board()["outputs"])

        def high_then_low():
            shown = [p for p in passes(self.prog)[before:] if p.is_dio()]
            high = next((i for i, p in enumerate(shown) if self.shown(p, 0xA5, 0x04)), None)
            return high is not None and any(self.shown(p, 0xA5, 0x00) for p in shown[high + 1:])
        wait_for(high_then_low, 30, interval=0.3, what="output line 2 shown high, then low again")
        self.prog.move_mouse(0, 0)

    def test_3_input_changes_show_within_a_few_reads(self):
        self.assertTrue(self.lamp_on, "needs the lamp pictures of test 1")
        for inputs in (0x5A, 0xA4, 0xA5):
            before = len(passes(self.prog))
            SERVICE.cmd("board dio inputs=0x%02X" % inputs)
            outputs = int(self.board()["outputs"], 16)
            self.wait_shown(inputs, outputs, after=before)
            # Frames of only the lines that changed reach the screen too.
            self.assert_screen_lamps(inputs, outputs)

    def test_4_settings_round_trip_of_the_outputs(self):
        self.assertTrue(self.lamp_on, "needs the lamp pictures of test 1")
        SERVICE.cmd("board dio outputs=0x81")
        self.wait_shown(0xA5, 0x81)
        self.prog.save_settings()
        # The output levels in hex, nothing else.
        self.assertEqual({"Value": "81"}, self.prog.ini_section("DIO"))
        SERVICE.cmd("board dio outputs=0x3C")
        self.prog.show_page("DIO")
        self.wait_shown(0xA5, 0x3C)
        self.prog.load_settings()
        wait_for(lambda: self.board()["outputs"] == "0x00000081", 20, what="the saved outputs on the board")
        # The value went to the board as stored, with the write flag.
        self.assertEqual("1", SERVICE.cmd("journal count step=put target=SetDIO name=InData value=InData:VT_I4=%d"
                                          % 0x01000081))
        before = len(passes(self.prog))
        self.prog.show_page("DIO")
        self.wait_shown(0xA5, 0x81, after=before)

    def test_5_board_off_then_reads_resume(self):
        self.assertTrue(self.lamp_on, "needs the lamp pictures of test 1")
        prog = self.prog
        before = len(passes(prog))
        SERVICE.cmd("power local off")
        # The failed read writes "Server is OFF Line" and has the main window reconnect; with
        # the lines unchanged the page asks for no frame, so the reconnect's text is what shows.
        self.dio_pass(lambda p: prog.status_of(p.strings) == "Connecting to the server...", after=before,
                      what="the reconnection under the DIO page")
        SERVICE.cmd("board dio inputs=0x0F")
        before = len(passes(prog))
        SERVICE.cmd("power local on")
        self.dio_pass(lambda p: prog.status_of(p.strings) == "", after=before, timeout=60,
                      what="the status text cleared after the reconnection")
        self.wait_shown(0x0F, int(self.board()["outputs"], 16), after=before)
        # The 50 ms reads go on.
        reads = int(SERVICE.cmd("journal count step=execmethod target=SetDIO"))
        wait_for(lambda: int(SERVICE.cmd("journal count step=execmethod target=SetDIO")) >= reads + 20, 30,
                 interval=0.5, what="twenty more reads")

if __name__ == "__main__":
    run_with_service(sys.modules[__name__])
