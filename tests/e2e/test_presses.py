"""Presses without motion, end to end: on a free point of the login view and of every page, and
on the smart fan page's name box (the fan list opens; a click on a selector button chooses the
fan). Each press starts the platform's move of the window; the program lives on.

The program is asked for a display of its own while another Wine program of the tree already
holds the tree's Wine desktop on the shared display: as when a developer starts the program on
a new virtual display while something of the tree runs elsewhere. A program on another display
than its Wine desktop's ends at its first drag, so the bed puts it on the desktop's display."""
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from qorv_e2e import Display, Program, QorvProgram, run_with_service, wait_for  # noqa: E402

ARGS = None
SERVICE = None
TITLE = "Qorv V1.33"
LOCAL_LOGIN = (144, 227)            # "Local Management" on the login view
PAGE_AREA = (14, 86, 557, 445)      # where the pages stand, main-window coordinates
NAME_BOX = (464, 186)               # the smart fan page's name box
NAME_BOX_AREA = (432, 174, 524, 198)
FAN_BUTTON_IDS = range(1508, 1513)


def inside(point, rect, margin=0):
    x, y = point
    return rect[0] - margin <= x < rect[2] + margin and rect[1] - margin <= y < rect[3] + margin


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

    # --- what the program shows, read through the window list ---------------------------------

    def main(self):
        return self.prog.main_window()

    def descendants(self, main, parent):
        """The visible windows inside `parent` (a child of the main window), at any depth."""
        below, found = {parent["hwnd"]}, []
        for c in main["children"]:   # parents come before their children
            if c["parent"] in below:
                below.add(c["hwnd"])
                if c["visible"]:
                    found.append(c)
        return found

    @staticmethod
    def views(main):
        """The visible dialog children of the main window: the login view or the page shown."""
        return [c for c in main["children"]
                if c["parent"] == main["hwnd"] and c["class"] == "#32770" and c["visible"]]

    def shown_view(self, main):
        views = self.views(main)
        self.assertEqual(1, len(views), views)
        return views[0]

    def free_point(self, avoid=None):
        """Main-window coordinates of a point of the shown view that no control covers (nearest
        to the view's centre), away from `avoid`."""
        main = self.main()
        view = self.shown_view(main)
        covered = [(c["x"] - main["x"], c["y"] - main["y"], c["x"] - main["x"] + c["w"], c["y"] - main["y"] + c["h"])
                   for c in self.descendants(main, view)]
        left, top = view["x"] - main["x"], view["y"] - main["y"]
        centre = (left + view["w"] // 2, top + view["h"] // 2)
        candidates = [(x, y) for x in range(left + 10, left + view["w"] - 10, 8)
                      for y in range(top + 10, top + view["h"] - 10, 8)
                      if not any(inside((x, y), r, margin=4) for r in covered)
                      and not (avoid and inside((x, y), avoid, margin=4))]
        self.assertTrue(candidates, "no free point on the view")
        return min(candidates, key=lambda p: (p[0] - centre[0]) ** 2 + (p[1] - centre[1]) ** 2)

    def press(self, point):
        """A left press and release at `point` (main-window coordinates), no motion between."""
        w = self.main()
        self.prog.move_mouse(w["x"] + point[0], w["y"] + point[1])
        self.prog.xdo("mousedown", 1)
        self.prog.xdo("mouseup", 1)

    def alive(self, what):
        self.assertTrue(self.prog.running(), "%s: %s" % (what, self.prog.state()))

    def show(self, caption, before):
        """Clicks a page-bar button; returns the page shown, once it is another than `before`.
        Input is handled in order: the press before it has been handled too."""
        self.prog.show_page(caption)

        def shown():
            views = self.views(self.main())
            return views[0] if len(views) == 1 and views[0]["hwnd"] != before else None
        return self.prog.wait_until(shown, 30, "the %s page shown" % caption)

    def fan_buttons(self):
        """The selector buttons on the smart fan page (then shown)."""
        main = self.main()
        page = self.shown_view(main)
        return [c for c in main["children"] if c["parent"] == page["hwnd"] and c["id"] in FAN_BUTTON_IDS]

    # --- the presses -------------------------------------------------------------------------

    def test_presses_on_the_login_view_every_page_and_the_fan_list(self):
        prog = self.prog
        self.assertEqual(os.environ["DISPLAY"], prog.display.name)
        login = self.shown_view(self.main())
        self.press(self.free_point())
        # Logging in afterwards proves the press handled.
        prog.click_at(LOCAL_LOGIN)
        main, bar = prog.wait_until(lambda: (lambda b: b if b[1] else None)(prog.bar_buttons()), 60,
                                    "the page bar after the local login")
        self.alive("a press on the login view")

        shown = login["hwnd"]
        for caption in sorted(bar):
            page = self.show(caption, shown)
            shown = page["hwnd"]
            self.alive("after the press before the %s page" % caption)
            if caption == "Smart Fan":
                self.fan_list_by_presses()
            self.press(self.free_point(avoid=NAME_BOX_AREA if caption == "Smart Fan" else None))
        # The last press handled: one more page shown.
        self.show(sorted(bar)[0], shown)
        time.sleep(1)
        self.alive("after the last press")
        self.assertTrue(self.main()["visible"])

    def fan_list_by_presses(self):
        prog = self.prog
        self.assertTrue(self.fan_buttons(), "the demo board's smart fans")
        self.assertFalse(any(b["visible"] for b in self.fan_buttons()), "the list starts closed")
        self.press(NAME_BOX)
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
