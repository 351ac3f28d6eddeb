"""The SETUP page end to end: the real QorvPlus.exe under Wine against the hosted board
simulator (a private service on a free port), on the demo board and on the remote demo machine
at 127.0.0.2. What the pages drew is read from Wine's GDI+ trace, the settings from the
program's Set.ini, the beeper from the simulator."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from qorv_e2e import QorvProgram, drawn_at as find, edit_texts, run_with_service, wait_for  # noqa: E402

ARGS = None
SERVICE = None
WHITE = 0xFFFFFFFF
TEXT = 0xFF009FB9


def write_ini(prog, sections):
    """Replaces the program's Set.ini (it never holds the file open)."""
    text = "".join("[%s]\r\n" % name + "".join("%s=%s\r\n" % kv for kv in keys.items())
                   for name, keys in sections.items())
    with open(os.path.join(prog.dir, "Set.ini"), "w", newline="") as f:
        f.write(text)


class LocalSetupTest(unittest.TestCase):
    """Logged in by itself on the demo board (the automatic login loads every page)."""

    @classmethod
    def setUpClass(cls):
        SERVICE.cmd("reset")
        cls.prog = QorvProgram(ARGS.exe, ARGS.winlist, ini="[SETUP]\nValue=1\n").start()
        cls.prog.wait_drawn_at("Local(127.0.0.1)", 24, 4, timeout=60)

    @classmethod
    def tearDownClass(cls):
        cls.prog.stop()

    def setup_frame(self, predicate=lambda f: True, after=0, what="the SETUP page"):
        return self.prog.wait_frame(lambda f: find(f, "SETUP", 87, 115) and predicate(f), 30, after=after, what=what)

    def test_1_page_drawn_with_its_controls(self):
        before = len(self.prog.frames())
        self.prog.show_page("SETUP")
        frame = self.setup_frame(after=before)
        for caption, y in (("Save", 203), ("Load", 294)):
            d = find(frame, caption, 326, y)
            self.assertTrue(d, caption)
            self.assertEqual((203, 51, 30, WHITE, "Arial", True), (d.w, d.h, d.size, d.color, d.family, d.bold), caption)
        for label, x in (("Auto Setting", 350), ("RecordInfo", 150)):
            d = find(frame, label, x, 365)
            self.assertTrue(d, label)
            self.assertEqual((100, 24, 14, TEXT, True), (d.w, d.h, d.size, d.color, d.bold), label)
        title = find(frame, "SETUP", 87, 115)
        self.assertEqual((25, 0xFF009FB9, True), (title.size, title.color, title.bold))

    def test_2_save_and_load_reach_every_page(self):
        prog = self.prog
        prog.save_settings()
        # The automatic login loaded "Auto Setting"; a local connection clears the remote bit.
        self.assertEqual("1", prog.ini_section("SETUP")["Value"])
        self.assertTrue(prog.ini_section("TEMP")["Value"].startswith("90 0 0 "))
        self.assertEqual("6000 500 0 5000 600 0", prog.ini_section("FAN")["Value"])

        write_ini(prog, {"SETUP": {"Value": "1"}, "TEMP": {"Value": "70 10 0"}})
        prog.load_settings()
        before = len(prog.frames())
        prog.show_page("TEMP")
        frame = prog.wait_frame(lambda f: find(f, "Value(C)", 202, 145), 30, after=before, what="the temperature page")
        self.assertEqual(["70"], edit_texts(frame, 0, 279))
        self.assertEqual(["10"], edit_texts(frame, 0, 371))


if __name__ == "__main__":
    run_with_service(sys.modules[__name__])
