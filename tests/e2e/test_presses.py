"""Presses without motion, end to end: on a free point of the login view and of every page, and
on the smart fan page's name box (the fan list opens; a click on a selector button chooses the
fan). Each press starts the platform's move of the window; the program lives on.

The program is asked for a display of its own while another Wine program of the tree already
holds the tree's Wine desktop on the shared display: as when a developer starts the program on
a new virtual display while something of the tree runs elsewhere. A program on another display
than its Wine desktop's ends at its first drag, so the bed puts it on the desktop's display:
the program runs there, not on the display it was asked for."""
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from qorv_e2e import Display, Program, QorvProgram, run_with_service, wine_desktop_display  # noqa: E402

ARGS = None
SERVICE = None
TITLE = "Qorv V1.33"
LOCAL_LOGIN = (144, 227)            # "Local Management" on the login view
PAGE_AREA = (14, 86, 557, 445)      # where the pages stand, main-window coordinates
NAME_BOX = (464, 186)               # the smart fan page's name box
NAME_BOX_AREA = (432, 174, 524, 198)
FAN_BUTTON_IDS = range(1508, 1513)


class PressTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        SERVICE.cmd("reset")
        cls.shared = os.environ.get("DISPLAY")
        # Another program of the tree first: the tree's Wine desktop runs where it runs.
        cls.holder = Program(ARGS.exe, winlist=ARGS.winlist, ini="[SETUP]\nValue=0\n").start()
        cls.holder.wait_window(TITLE)
        cls.own = Display(private=True)
        os.environ["DISPLAY"] = cls.own.name
        cls.prog = QorvProgram(ARGS.exe, ARGS.winlist, ini="[SETUP]\nValue=0\n").start()

    @classmethod
    def tearDownClass(cls):
        cls.prog.stop()
        cls.holder.stop()
        cls.own.close()
        if cls.shared:
            os.environ["DISPLAY"] = cls.shared
        else:
            os.environ.pop("DISPLAY", None)

    def alive(self, what):
        self.assertTrue(self.prog.running(), "%s: %s" % (what, self.prog.state()))

    def fan_buttons(self):
        """The selector buttons on the smart fan page (then shown)."""
        main = self.prog.main_window()
        page = self.prog.shown_view(main)
        return [c for c in main["children"] if c["parent"] == page["hwnd"] and c["id"] in FAN_BUTTON_IDS]

    # --- the presses -------------------------------------------------------------------------

    def test_1_the_program_runs_on_the_desktops_display_not_on_its_own(self):
        desktop = wine_desktop_display()
        self.assertEqual(self.holder.display.name, desktop)
        self.assertNotEqual(self.own.name, desktop)
        # Asked from the X servers: the program's window is on the desktop's, none on its own.
        self.assertTrue(self.prog.x_windows(TITLE, display=desktop, ours=True), "on the desktop's display")
        self.assertEqual([], self.prog.x_windows(TITLE, display=self.own.name, ours=True), "on its own display")

    def test_2_presses_on_the_login_view_every_page_and_the_fan_list(self):
        prog = self.prog
        login = prog.shown_view(prog.main_window())
        prog.press(prog.free_point())
        # Logging in afterwards proves the press handled.
        prog.click_at(LOCAL_LOGIN)
        main, bar = prog.wait_until(lambda: (lambda b: b if b[1] else None)(prog.bar_buttons()), 60,
                                    "the page bar after the local login")
        self.alive("a press on the login view")

        shown = login["hwnd"]
        for caption in sorted(bar):
            page = prog.show_view(caption, shown)
            shown = page["hwnd"]
            self.alive("after the press before the %s page" % caption)
            if caption == "Smart Fan":
                self.fan_list_by_presses()
            prog.press(prog.free_point(avoid=NAME_BOX_AREA if caption == "Smart Fan" else None))
        # The last press handled: one more page shown.
        prog.show_view(sorted(bar)[0], shown)
        time.sleep(1)
        self.alive("after the last press")
        self.assertTrue(prog.main_window()["visible"])

    def fan_list_by_presses(self):
        prog = self.prog
        self.assertTrue(self.fan_buttons(), "the demo board's smart fans")
        self.assertFalse(any(b["visible"] for b in self.fan_buttons()), "the list starts closed")
        prog.press(NAME_BOX)
        prog.wait_until(lambda: all(b["visible"] for b in self.fan_buttons()), 30, "the fan list open")
        self.alive("a press on the name box")
        second = [b for b in self.fan_buttons() if b["id"] == FAN_BUTTON_IDS[1]][0]
        before = len(prog.frames())
        prog.click(second["x"] + second["w"] // 2, second["y"] + second["h"] // 2)
        prog.wait_frame(lambda f: any(d.text == "System Smart Fan" and (d.x, d.y) == (432, 174) for d in f),
                        30, after=before, what="the second fan chosen from the list")
        prog.wait_until(lambda: not any(b["visible"] for b in self.fan_buttons()), 30, "the fan list closed")
        self.alive("a click on a selector button")


if __name__ == "__main__":
    run_with_service(sys.modules[__name__])
