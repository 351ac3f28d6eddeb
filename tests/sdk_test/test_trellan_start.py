"""Trellan.exe under Wine, as a user starts it: without QorvPlusSDK.dll beside it the loader
refuses it before any of its code runs; with the library, on a machine whose WMI has no
board firmware class (Wine's own WMI), it shows "WmiInit fail." and ends when that box is
closed.

    test_trellan_start.py --exe Trellan.exe --dll QorvPlusSDK.dll --winlist qorv_winlist.exe
                          --prefix DIR

DIR is a Wine prefix of the test's own (made when missing): the tree's prefix gets the board
simulator's locator registered by other tests, after which Wine's own WMI is no longer there.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from qorv_e2e import WINE64, Display, Program, arguments, wait_for, wine_env  # noqa: E402

WM_COMMAND = 0x0111
IDOK = 1
LOCATOR = "{4590F811-1D3A-11D0-891F-00AA004B2E24}"
ARGS = None


class Trellan(Program):
    """The program in its own scratch folder, with or without the library beside it."""

    def __init__(self, exe, winlist, dll=None):
        super().__init__(exe, winlist=winlist, name="Trellan.exe")
        self.dll = dll

    def start(self):
        # Program.start copies the exe alone; the library has to be there before it runs.
        self.display = Display()
        self.dir = tempfile.mkdtemp(prefix="trellan-e2e-")
        shutil.copy2(self.exe, os.path.join(self.dir, self.name))
        if self.dll:
            shutil.copy2(self.dll, self.dir)
        self.trace_path = os.path.join(self.dir, "wine.log")
        self.log = open(self.trace_path, "w")
        self.proc = subprocess.Popen([WINE64, os.path.join(self.dir, self.name)], cwd=self.dir,
                                     env=wine_env("err+module"), stdin=subprocess.DEVNULL,
                                     stdout=self.log, stderr=subprocess.STDOUT, start_new_session=True)
        return self


def prefix_locator_is_wines_own():
    """True when the prefix's WMI locator is Wine's (no board simulator registered)."""
    prefix = wine_env()["WINEPREFIX"]
    with open(os.path.join(prefix, "system.reg"), errors="replace") as f:
        text = f.read()
    key = "[Software\\\\Classes\\\\CLSID\\\\%s\\\\InprocServer32]" % LOCATOR
    at = text.find(key)
    if at < 0:
        return False
    section = text[at:text.find("\n\n", at)]
    m = re.search(r'^@="(.*)"$', section, re.M)
    return bool(m) and m.group(1).lower().endswith("wbemprox.dll")


def message_boxes(prog, text):
    """The program's visible message boxes that show `text`."""
    found = []
    for w in prog.windows():
        if w["class"] == "#32770" and w["visible"] and any(c["text"] == text for c in w["children"]):
            found.append(w)
    return found


class TrellanStartTest(unittest.TestCase):
    def test_no_start_without_the_library(self):
        prog = Trellan(ARGS.exe, ARGS.winlist)
        try:
            prog.start()
            rc = prog.wait_exit(60)
            log = "\n".join(prog.trace_lines())
            self.assertNotEqual(0, rc, log)
            self.assertRegex(log, r"import_dll Library QorvPlusSDK\.dll .*not found")
            self.assertEqual([], prog.x_windows("Trellan"))
        finally:
            prog.stop()

    def test_wmiinit_fail_without_the_firmware_class(self):
        self.assertTrue(prefix_locator_is_wines_own(),
                        "the WMI locator of %s is not Wine's own" % wine_env()["WINEPREFIX"])
        prog = Trellan(ARGS.exe, ARGS.winlist, dll=ARGS.dll)
        try:
            prog.start()
            box = wait_for(lambda: message_boxes(prog, "WmiInit fail.") or (not prog.running() and "ended"),
                           timeout=60, interval=0.3, what='the "WmiInit fail." box')
            self.assertNotEqual("ended", box, "the program ended without its message")
            self.assertEqual(1, len(box), box)
            self.assertEqual("Trellan", box[0]["text"])
            self.assertEqual(["OK"], [c["text"] for c in box[0]["children"] if c["class"] == "Button"])
            self.assertNotIn("import_dll", "\n".join(prog.trace_lines()))
            prog.post(int(box[0]["hwnd"], 16), WM_COMMAND, IDOK, 0)
            self.assertEqual(0, prog.wait_exit(30))
        finally:
            prog.stop()


def tearDownModule():
    # The prefix's own Wine server ends once its last program has: nothing of it outlives the test.
    subprocess.run(["wineserver", "-w"], env=wine_env(), timeout=120)


if __name__ == "__main__":
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--dll", required=True)
    parser.add_argument("--prefix", required=True)
    own, rest = parser.parse_known_args()
    ARGS, argv = arguments(rest)
    ARGS.dll = own.dll
    os.environ["QORV_WINEPREFIX"] = os.path.abspath(own.prefix)
    unittest.main(argv=argv)
