"""The power page end to end: the real QorvPlus.exe under Wine, logged in remotely to the hosted
simulator's demo machine (127.0.0.2). The POWER page only under remote management; its labels
and round buttons; Power On opening the light-blue rounded Wake-on-LAN dialog, twelve typed
digits filling its fields and reaching "Power On", whose click broadcasts the packet (captured)
and closes the dialog 5 s later; Reboot and Power Off reaching the machine, then "Server is OFF
Line" and the reconnection once the machine is on again.

As root the whole script runs inside a network namespace of its own, with Wine servers and
prefixes of its own there (tests/power/wake_netns.py), so the broadcast never leaves it. Without
root the click that broadcasts is not made: that test is skipped and the script exits 77."""
import os
import subprocess
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "power"))
import wake_netns  # noqa: E402
from qorv_e2e import SCRIPTS, SKIP, QorvProgram, pe_machine, run_with_service, wait_for  # noqa: E402
# The remote demo machine and the login view's controls.
from test_login import (CLEAR_BUTTON, IP_EDIT, LOCAL_BUTTON, LOGIN_BUTTON, PASSWORD, PASSWORD_EDIT,  # noqa: E402
                        REMOTE, REMOTE_BUTTON, USER, USER_EDIT)

ARGS = None
SERVICE = None

# Main-window coordinates: the round buttons (161 x 161) and their labels.
BUTTONS = {"Power On": (34, 216, 1027), "Power Off": (204, 216, 1028), "Reboot": (374, 216, 1029)}
LABELS = {"Power On": (69, 186), "Power Off": (241, 186), "Reboot": (419, 186)}
LIGHT_BLUE = (173, 216, 230)
TYPED_MAC = "001A2b3C4d5E"
FIELDS = ["00", "1A", "2b", "3C", "4d", "5E"]


def near(pixel, colour, tolerance=3):
    return all(abs(a - b) <= tolerance for a, b in zip(pixel, colour))


def blue(pixel):
    return pixel[2] - pixel[0] > 60


def grey(pixel):
    return abs(pixel[2] - pixel[0]) < 20


class PowerProgram(QorvProgram):
    def __init__(self, exe=None, winlist=None, **kw):
        super().__init__(exe or ARGS.exe, winlist or ARGS.winlist, **kw)

    def screen(self, name):
        from PIL import Image
        return Image.open(self.screenshot(name)).convert("RGB")

    def login_remote(self):
        self.wait_drawn("Remote Management")
        self.click_at(REMOTE_BUTTON)
        self.wait_drawn("Remote Access Login")
        self.click_at(CLEAR_BUTTON)
        self.type_into(IP_EDIT, REMOTE)
        self.type_into(USER_EDIT, USER)
        self.type_into(PASSWORD_EDIT, PASSWORD)
        self.click_at(LOGIN_BUTTON)
        self.wait_drawn_at(REMOTE, 24, 4, timeout=60)

    def login_local(self):
        self.wait_drawn("Local Management")
        self.click_at(LOCAL_BUTTON)
        self.wait_drawn_at("Local(127.0.0.1)", 24, 4, timeout=60)

    def wait_pixel(self, name, point, test, what):
        """A screenshot whose pixel at the screen point passes `test` (drawing is asynchronous)."""
        def shot():
            screen = self.screen(name)
            return screen if test(screen.getpixel(point)) else None
        return wait_for(shot, 15, interval=0.5, what=what)

    def button_point(self, caption, dx=80, dy=80):
        x, y, _ = BUTTONS[caption]
        return x + dx, y + dy

    def wake_dialog(self, present=True):
        """The Wake-on-LAN dialog: a captionless dialog window of ours with the six fields."""
        for w in self.windows():
            ids = {c["id"] for c in w["children"]}
            if w["class"] == "#32770" and w["text"] == "" and {1000, 1005, 1007, 2} <= ids and w["visible"]:
                return w
        return None

    def open_wake_dialog(self):
        self.click_at(self.button_point("Power On"))
        return wait_for(self.wake_dialog, 30, interval=0.3, what="the Wake-on-LAN dialog")

    @staticmethod
    def item(dialog, control_id):
        return [c for c in dialog["children"] if c["id"] == control_id][0]

    def click_item(self, dialog, control_id):
        c = self.item(dialog, control_id)
        self.click(c["x"] + c["w"] // 2, c["y"] + c["h"] // 2)

    def type_mac(self, dialog):
        """Twelve digits typed from the first field on; the dialog as it is afterwards."""
        self.click_item(dialog, 1000)
        self.xdo("type", "--delay", 80, TYPED_MAC)

        def filled():
            d = self.wake_dialog()
            return d if d and [self.item(d, 1000 + k)["text"] for k in range(6)] == FIELDS else None
        return wait_for(filled, 20, interval=0.3, what="the six fields filled")


class PowerPageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        SERVICE.cmd("reset")
        cls.prog = PowerProgram(ini="[SETUP]\nValue=0\n").start()
        cls.prog.login_remote()
        cls.prog.show_page("POWER")
        cls.prog.wait_drawn_at("POWER", 87, 115)

    @classmethod
    def tearDownClass(cls):
        cls.prog.stop()

    def test_1_labels_and_round_buttons_power_off_lit_at_rest(self):
        prog = self.prog
        for text, (x, y) in LABELS.items():
            d = prog.wait_drawn_at(text, x, y)
            self.assertEqual((20, 0xFF009FB9, "Arial", 2), (d.size, d.color, d.family, d.unit), text)
            self.assertTrue(d.bold, text)
            self.assertEqual((0, 0), (d.w, d.h), text)
        main = prog.main_window()
        for caption, (x, y, control_id) in BUTTONS.items():
            b = prog.child(control_id)
            self.assertEqual(1, len(b), caption)
            self.assertEqual((x, y, 161, 161), (b[0]["x"] - main["x"], b[0]["y"] - main["y"], b[0]["w"], b[0]["h"]))
        # The ring of each button: Power Off blue at rest, the other two grey.
        ring = {caption: (main["x"] + x + 80, main["y"] + y + 20) for caption, (x, y, _) in BUTTONS.items()}
        prog.move_mouse(main["x"] + 5, main["y"] + 480)
        screen = prog.wait_pixel("power-page", ring["Power Off"], blue, "the page drawn")
        self.assertTrue(grey(screen.getpixel(ring["Power On"])))
        self.assertTrue(grey(screen.getpixel(ring["Reboot"])))
        # Under the pointer Power Off greys and Power On lights up.
        prog.move_mouse(ring["Power Off"][0], ring["Power Off"][1] + 60)
        prog.wait_pixel("power-off-hover", ring["Power Off"], grey, "Power Off grey under the pointer")
        prog.move_mouse(ring["Power On"][0], ring["Power On"][1] + 60)
        prog.wait_pixel("power-on-hover", ring["Power On"], blue, "Power On blue under the pointer")
        prog.move_mouse(main["x"] + 5, main["y"] + 480)

    def test_2_power_on_opens_the_rounded_light_blue_dialog_and_typing_reaches_power_on(self):
        prog = self.prog
        dialog = prog.open_wake_dialog()
        self.assertEqual([""] * 6, [prog.item(dialog, 1000 + k)["text"] for k in range(6)],
                         "127.0.0.2 is in no ARP table")
        self.assertEqual(prog.item(dialog, 1007)["hwnd"], dialog["focus"], "Power On has the focus")
        self.assertEqual("MAC Address:", [c["text"] for c in dialog["children"] if c["id"] in (-1, 65535)][0])
        x, y, w, h = dialog["x"], dialog["y"], dialog["w"], dialog["h"]
        screen = prog.wait_pixel("wake-on-lan-dialog", (x + w // 2, y + h - 14), lambda p: near(p, LIGHT_BLUE),
                                 "the light-blue dialog on screen")
        self.assertTrue(near(screen.getpixel((x + w // 2, y + 8)), LIGHT_BLUE))
        self.assertTrue(near(screen.getpixel((x + 8, y + h // 2)), LIGHT_BLUE), "beside the label")
        self.assertFalse(near(screen.getpixel((x + 1, y + 1)), LIGHT_BLUE), "a rounded corner")
        self.assertFalse(near(screen.getpixel((x + w - 2, y + h - 2)), LIGHT_BLUE), "a rounded corner")
        dialog = prog.type_mac(dialog)
        self.assertEqual(prog.item(dialog, 1007)["hwnd"], dialog["focus"], "the focus ends on Power On")
        prog.click_item(dialog, 2)   # Cancel
        wait_for(lambda: not prog.wake_dialog(), 20, interval=0.3, what="the dialog to close")

    def test_3_the_click_broadcasts_the_packet_and_the_dialog_closes_5_s_later(self):
        if not wake_netns.inside():
            self.skipTest("the broadcast is sent only inside a network namespace of the test's own: "
                          + (wake_netns.cannot_run_reason() or "not made"))
        prog = self.prog
        capture = wake_netns.Capture(os.path.join(prog.dir, "captured.txt"))
        try:
            dialog = prog.type_mac(prog.open_wake_dialog())
            prog.click_item(dialog, 1007)
            clicked = time.monotonic()
            wait_for(capture.lines, 20, interval=0.2, what="the packet on the namespace's interface")
            wait_for(lambda: not prog.wake_dialog(), 30, interval=0.3, what="the dialog to close itself")
            elapsed = time.monotonic() - clicked
            got = capture.finish()
        finally:
            capture.stop()
        self.assertEqual([("10.77.0.1:40000", "255.255.255.255:40000", wake_netns.wake_packet("001a2b3c4d5e"))], got)
        self.assertGreaterEqual(elapsed, 4.0)
        self.assertLess(elapsed, 15.0)

    def machine(self):
        return dict(field.split("=", 1) for field in SERVICE.cmd("get machine %s" % REMOTE).split())

    def power_action_then_reconnection(self, caption, state, counter, other):
        prog = self.prog
        prog.show_page("POWER")
        # The next poll of a sensor page waits in the simulator (and, holding the firmware
        # lock, keeps every other poll back) until the temperature page is in sight: its
        # report of the loss is then drawn.
        SERVICE.cmd("hold execmethod GetValue")
        self.assertEqual("held", SERVICE.cmd("wait-held execmethod GetValue 30000"))
        before = self.machine()
        offline = len(prog.drawn("Server is OFF Line"))
        prog.click_at(prog.button_point(caption))
        wait_for(lambda: self.machine()["power"] == state, 30, interval=0.5, what="the machine " + state)
        after = self.machine()
        self.assertEqual(int(before[counter]) + 1, int(after[counter]), counter)
        self.assertEqual(before[other], after[other], "one request for one click")
        shown = len(prog.drawn("Temperature Sensors"))
        prog.show_page("TEMP")
        wait_for(lambda: len(prog.drawn("Temperature Sensors")) > shown, 30, interval=0.3, what="the TEMP page")
        SERVICE.cmd("release execmethod GetValue")
        wait_for(lambda: len(prog.drawn("Server is OFF Line")) > offline, 60, interval=0.5,
                 what="Server is OFF Line")

        def polls():
            return int(SERVICE.cmd("journal count step=execmethod target=GetValue machine=%s hr=0x00000000" % REMOTE))
        resumed = polls()
        SERVICE.cmd("power %s on" % REMOTE)
        wait_for(lambda: polls() > resumed + 2, 60, interval=0.5, what="polling to resume after the reconnection")

    def test_4_reboot_restarts_the_machine_and_the_program_reconnects(self):
        self.power_action_then_reconnection("Reboot", "rebooting", "reboots", "shutdowns")

    def test_5_power_off_shuts_the_machine_down_and_the_program_reconnects(self):
        self.power_action_then_reconnection("Power Off", "off", "shutdowns", "reboots")


class LocalManagementTest(unittest.TestCase):
    def test_no_power_page(self):
        SERVICE.cmd("reset")
        with PowerProgram(ini="[SETUP]\nValue=0\n") as prog:
            prog.login_local()
            prog.wait_drawn("Temperature Sensors")
            main, buttons = prog.bar_buttons()
            self.assertIn("TEMP", buttons)
            self.assertNotIn("POWER", buttons)


def private_prefix(exe):
    """Inside the namespace: prefixes of the run's own for the program and the simulator
    service (their wineservers live there), with this tree's locator DLL registered."""
    build = os.path.dirname(os.path.dirname(os.path.abspath(exe)))
    wake_netns.own_prefixes(os.path.join(build, "tests", "e2e", "power"))
    dll = os.path.join(build, "simulator", "host", "QorvSimLocator.dll")
    view = "--dll32" if pe_machine(dll) == "i386" else "--dll64"
    subprocess.run([os.path.join(SCRIPTS, "register-simulator"), view, dll], check=True, capture_output=True)


def main():
    if not wake_netns.inside() and wake_netns.cannot_run_reason() is None:
        sys.exit(wake_netns.run_inside([sys.executable, os.path.abspath(__file__)] + sys.argv[1:]))
    if wake_netns.inside():
        exe = sys.argv[sys.argv.index("--exe") + 1]
        private_prefix(exe)
    try:
        run_with_service(sys.modules[__name__])
    except SystemExit as end:
        if end.code == 0 and not wake_netns.inside():
            print("skipped: the Wake-on-LAN click was not made (%s)" % wake_netns.cannot_run_reason(),
                  file=sys.stderr)
            sys.exit(SKIP)
        raise


if __name__ == "__main__":
    main()
