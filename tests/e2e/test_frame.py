"""The main window before any login: its place and size, what it draws, its keys, its system
menu, dragging, and the close path."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from qorv_e2e import E2EError, Program, arguments, wait_for  # noqa: E402

TITLE = "Qorv V1.33"
WM_CLOSE = 0x0010
WS_EX_LAYERED = 0x00080000
WS_DISABLED = 0x08000000
ARGS = None


class MainWindowTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.prog = Program(ARGS.exe, winlist=ARGS.winlist, trace=True, ini="[SETUP]\nValue=0\n")
        cls.prog.start()
        cls.win = cls.prog.wait_window(TITLE)

    @classmethod
    def tearDownClass(cls):
        cls.prog.stop()

    def main_window(self):
        mains = [w for w in self.prog.windows() if w["text"] == TITLE]
        self.assertEqual(1, len(mains), mains)
        return mains[0]

    def center_point(self):
        w = self.main_window()
        return w["x"] + 283, w["y"] + 250

    def open_system_menu(self):
        x, y = self.center_point()
        self.prog.move_mouse(x, y)      # keyboard focus follows the pointer on a bare X server
        self.prog.key("alt+space")
        return wait_for(lambda: [w for w in self.prog.windows() if w["class"] == "#32768" and w["visible"]],
                        what="the system menu")

    def test_1_one_centred_window_of_the_background_size(self):
        w = self.main_window()
        self.assertEqual((567, 500), (w["w"], w["h"]))
        display = self.prog.screenshot("first-frame")
        from PIL import Image
        screen = Image.open(display).convert("RGB")
        self.assertEqual(((screen.width - 567) // 2, (screen.height - 500) // 2), (w["x"], w["y"]))
        self.assertTrue(w["exstyle"] & WS_EX_LAYERED, "the frame is pushed as a layered window")
        # the composed frame is on screen: the background's teal rule under the title band
        r, g, b = screen.getpixel((w["x"] + 283, w["y"] + 34))
        self.assertTrue(g > 120 and b > 150 and r < 60, (r, g, b))

    def test_2_version_drawn_large_before_login(self):
        v = self.prog.wait_drawn("V1.33")
        self.assertEqual((320, 442), (v.x, v.y))
        self.assertEqual(19, v.size)
        self.assertEqual(2, v.unit, "pixels")
        self.assertTrue(v.bold and v.italic)
        self.assertEqual(0xFF1288A1, v.color)
        self.assertEqual("Arial", v.family)
        # the title texts are empty but drawn in white bold 17 px at their places
        titles = [(d.x, d.y) for d in self.prog.drawn_strings()
                  if d.text == "" and d.size == 17 and d.color == 0xFFFFFFFF and d.bold]
        self.assertIn((24, 4), titles)
        self.assertIn((140, 4), titles)

    def test_3_escape_enter_and_break_do_not_close(self):
        x, y = self.center_point()
        self.prog.move_mouse(x, y)
        self.prog.key("Escape", "Return", "Break", "Escape", "Return", "ctrl+Break")
        # keyboard input is handled in order: once the system menu opened by the next keys
        # shows, both keys have been handled
        self.open_system_menu()
        self.prog.key("Escape")
        self.assertTrue(self.prog.running())
        self.main_window()

    def test_4_about_box_from_the_system_menu(self):
        self.open_system_menu()
        self.prog.key("Up", "Return")     # the last entry: ours, after the separator
        about = self.prog.wait_window("About Qorv")
        texts = [c["text"] for c in about["children"]]
        self.assertIn("Qorv, Version 1.33", texts)
        self.assertTrue(self.main_window()["style"] & WS_DISABLED,
                        "the main window is disabled while the About box runs")
        self.prog.key("Return")
        self.prog.wait_no_window("About Qorv")
        wait_for(lambda: not self.main_window()["style"] & WS_DISABLED, what="the main window enabled again")

    def test_5_press_and_drag_moves_the_window(self):
        before = self.main_window()
        x, y = before["x"] + 300, before["y"] + 300
        self.prog.drag(x, y, x + 60, y - 40)
        after = wait_for(lambda: (lambda w: w if (w["x"], w["y"]) != (before["x"], before["y"]) else None)(
            self.main_window()), what="the window to move")
        self.assertEqual((before["x"] + 60, before["y"] - 40), (after["x"], after["y"]))
        self.assertEqual((567, 500), (after["w"], after["h"]))

    def test_6_close_ends_the_process(self):
        self.prog.post(self.main_window()["hwnd"], WM_CLOSE)
        self.assertEqual(0, self.prog.wait_exit(20))
        wait_for(lambda: not self.prog.leftovers(), timeout=10, what="nothing left running")


if __name__ == "__main__":
    ARGS, argv = arguments()
    try:
        unittest.main(argv=argv, verbosity=2)
    except E2EError as e:
        print(e, file=sys.stderr)
        sys.exit(1)
