"""Trellan.exe under Wine against the hosted board simulator, as a user runs it: a private
simulator service on a free port (QORV_SIM_PORT), the prefix's locator DLL registered, the
program started from a scratch folder with QorvPlusSDK.dll beside it. Buttons and OK are
clicked on the display; message box texts are read with the window-listing helper.

    test_trellan_e2e.py --exe Trellan.exe --dll QorvPlusSDK.dll --winlist qorv_winlist.exe
                        --service QorvSimService.exe
"""
import argparse
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import qorv_e2e  # noqa: E402
from qorv_e2e import E2EError, SimService, arguments, wait_for  # noqa: E402
from test_trellan_start import Trellan  # noqa: E402

WM_SYSCOMMAND = 0x0112
SC_CLOSE = 0xF060
DIALOG = "#32770"
ARGS = None
SERVICE = None

SHOWN = [1000, 1001, 1002, 1003, 1004, 1006]     # the remote buttons 1007 to 1009 stay hidden

DIO = "InputStatus a5\r\ncountofDIO 8\r\nOutputStatus %s \r\ncountofDIO 8"
# Each visible button on the demo board: its boxes as (caption, text), in order.
DEMO = [
    ("GetFirstTemp", [("Trellan", "CPU Temperature HighValue 90 LowValue 0,R1 1,R2 2,R3 3,SW 1,STA 0 \n\rValue 45")]),
    ("GetFirstSmartFan", [("Trellan", "CPU Smart Fan Control-By EC \r\nMode Auto \r\n"
                                      "SmartFan Off 30\r\nSmartFan On 45\r\nSmartFan StartPWM 50\r\nSmartFan Slop 2")]),
    ("Beep", []),
    ("GetFirstFan", [("Trellan", "CPU Fan HighValue 6000 LowValue 500,R1 1,R2 2,R3 3,SW 1,STA 0 \n\rvalue 2400")]),
    ("GetDIO", [("Trellan", DIO % "f"), ("output to high", DIO % "ff"), ("output to Low", DIO % "0")]),
    ("WDT 5s Reboot", []),
]


def centre(w):
    return w["x"] + w["w"] // 2, w["y"] + w["h"] // 2


class TrellanE2ETest(unittest.TestCase):
    def setUp(self):
        SERVICE.cmd("reset")
        self.prog = Trellan(ARGS.exe, ARGS.winlist, dll=ARGS.dll)
        self.addCleanup(self.prog.stop)

    def dialog(self):
        return [w for w in self.prog.windows() if w["class"] == DIALOG and w["visible"] and w["text"] == "Trellan"
                and w["owner"] == "0x0"]

    def boxes(self, owner):
        """The visible message boxes owned by `owner`, each (caption, text, OK button)."""
        found = []
        for w in self.prog.windows():
            if w["class"] != DIALOG or not w["visible"] or w["owner"] != owner:
                continue
            texts = [c["text"] for c in w["children"] if c["class"] == "Static" and c["text"]]
            buttons = [c for c in w["children"] if c["class"] == "Button"]
            found.append((w["text"], texts[0] if len(texts) == 1 else texts, buttons))
        return found

    def press_ok(self, owner):
        """Reads the one message box shown over `owner`, clicks its OK, waits until it has gone."""
        box = wait_for(lambda: self.boxes(owner) or (not self.prog.running() and ["ended"]), timeout=30,
                       interval=0.2, what="a message box")
        self.assertNotEqual(["ended"], box, "the program ended without its message box")
        self.assertEqual(1, len(box), box)
        caption, text, buttons = box[0]
        self.assertEqual(["OK"], [b["text"] for b in buttons])
        self.prog.click(*centre(buttons[0]))
        wait_for(lambda: not self.boxes(owner), timeout=15, interval=0.2, what="the box %r to close" % text)
        return caption, text

    def test_each_button_on_the_demo_board_then_the_close_box(self):
        self.prog.start()
        self.prog.wait_window("Trellan", timeout=60)
        dlg = wait_for(self.dialog, timeout=30, what="the Trellan dialog")[0]
        buttons = {c["id"]: c for c in dlg["children"] if c["class"] == "Button"}
        self.assertEqual(SHOWN, sorted(i for i, c in buttons.items() if c["visible"]))
        self.assertEqual({1007, 1008, 1009}, {i for i, c in buttons.items() if not c["visible"]})
        by_text = {c["text"]: c for c in buttons.values() if c["visible"]}
        self.assertEqual(sorted(name for name, _ in DEMO), sorted(by_text))

        for name, expected in DEMO:
            with self.subTest(button=name):
                self.prog.click(*centre(by_text[name]))
                shown = [self.press_ok(dlg["hwnd"]) for _ in expected]
                self.assertEqual(expected, shown)
                if name == "Beep":
                    wait_for(lambda: SERVICE.cmd("get beeper") == "present=yes beeps=1", timeout=15,
                             what="one beep")
                elif name == "WDT 5s Reboot":
                    wait_for(lambda: "starts=1" in SERVICE.cmd("get wdt"), timeout=15, what="the watchdog start")
                    wdt = SERVICE.cmd("get wdt")
                    self.assertIn("running=yes timeout=5 unit=0 starts=1 ", wdt + " ")
                # The handler has returned: nothing more is shown.
                self.assertEqual([], self.boxes(dlg["hwnd"]))
        self.assertIn("outputs=0x00000000 writes=2", SERVICE.cmd("get dio"))

        # The close box: the program ends and its connection is gone.
        self.prog.post(int(dlg["hwnd"], 16), WM_SYSCOMMAND, SC_CLOSE, 0)
        self.assertEqual(0, self.prog.wait_exit(30))
        self.assertEqual([], self.prog.x_windows("Trellan"))

    def test_wmiinit_fail_when_the_board_class_is_absent(self):
        SERVICE.cmd("board class absent")
        self.prog.start()

        def box():
            if not self.prog.running():
                return ["ended"]
            return [w for w in self.prog.windows() if w["class"] == DIALOG and w["visible"]
                    and any(c["text"] == "WmiInit fail." for c in w["children"])]
        shown = wait_for(box, timeout=60, interval=0.3, what='the "WmiInit fail." box')
        self.assertNotEqual(["ended"], shown, "the program ended without its message")
        self.assertEqual(1, len(shown), shown)
        self.assertEqual("Trellan", shown[0]["text"])
        ok = [c for c in shown[0]["children"] if c["class"] == "Button"]
        self.assertEqual(["OK"], [c["text"] for c in ok])
        self.assertEqual("0", SERVICE.cmd("journal count step=execmethod"))
        self.prog.click(*centre(ok[0]))
        self.assertEqual(0, self.prog.wait_exit(30))
        self.assertEqual([], self.prog.x_windows("Trellan"))


if __name__ == "__main__":
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--dll", required=True)
    parser.add_argument("--service", required=True)
    own, rest = parser.parse_known_args()
    ARGS, argv = arguments(rest)
    ARGS.dll = own.dll
    try:
        SERVICE = SimService(own.service)
    except E2EError as e:
        print(e, file=sys.stderr)
        sys.exit(1)
    try:
        result = unittest.main(argv=argv, verbosity=2, exit=False).result
        ok = result.wasSuccessful()
    finally:
        SERVICE.stop()
    sys.exit(0 if ok else 1)
