"""The SETUP, event list and voltage pages end to end: the real QorvPlus.exe under Wine against
the hosted board simulator (a private service on a free port), on the demo board and on the
remote demo machine at 127.0.0.2. What the pages drew is read from Wine's GDI+ trace, the
settings from the program's Set.ini (the stored password decrypted with the openssl command
line under the key file's text), the beeper and the polls from the simulator."""
import os
import re
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from qorv_e2e import QorvProgram, drawn_at as find, edit_texts, run_with_service, wait_for  # noqa: E402

ARGS = None
SERVICE = None
WHITE = 0xFFFFFFFF
TEXT = 0xFF009FB9
RED = 0xFFFF0000
UNIT_POINT = 3
REMOTE = "127.0.0.2"
USER = "operator"
PASSWORD = "Qorv%42pw"
TIME_TEXT = r"\d\d:\d\d:\d\d [A-Z][a-z]{2},[A-Z][a-z]{2} \d\d,\d{4}"

# Main-window points (centres) of the controls used here.
LOCAL_BUTTON = (144, 227)
REMOTE_BUTTON = (424, 227)
IP_EDIT = (338, 197)
USER_EDIT = (338, 245)
PASSWORD_EDIT = (338, 286)
CLEAR_BUTTON = (258, 339)
LOGIN_BUTTON = (408, 339)
BEEP_SWITCH = (180, 264)
AUTO_SETTING = (388, 377)
RECORD_INFO = (188, 377)


def alert_box(row):
    return (498, 199 + 51 * row)


def high_edit(row):
    return (319, 200 + 51 * row)


def low_edit(row):
    return (411, 200 + 51 * row)


def openssl_decrypt(key_text, hexed):
    """The password stored as `hexed` under `key_text`, decrypted with the openssl command line."""
    key = key_text.encode()[:16].ljust(16, b"\0")
    out = subprocess.run(["openssl", "enc", "-d", "-aes-128-cbc", "-nopad", "-K", key.hex(), "-iv", "00" * 16],
                         input=bytes.fromhex(hexed), capture_output=True, check=True)
    return out.stdout.rstrip(b"\0").decode()


def write_ini(prog, sections):
    """Replaces the program's Set.ini (it never holds the file open)."""
    text = "".join("[%s]\r\n" % name + "".join("%s=%s\r\n" % kv for kv in keys.items())
                   for name, keys in sections.items())
    with open(os.path.join(prog.dir, "Set.ini"), "w", newline="") as f:
        f.write(text)


def read_file(prog, name):
    with open(os.path.join(prog.dir, name), errors="replace") as f:
        return f.read()


def beeps(machine):
    return int(re.search(r"beeps=(\d+)", SERVICE.cmd("get beeper at=%s" % machine)).group(1))


def polls(machine):
    return int(SERVICE.cmd("journal count step=execmethod target=GetValue machine=%s" % machine))


def wait_polls(machine, count):
    """Returns once the pages have read at least `count` more sensor values on `machine`."""
    start = polls(machine)
    wait_for(lambda: polls(machine) >= start + count, 60, interval=0.5, what="%d more readings" % count)


def log_times(prog):
    """{(file, key): time text} of the temperature entries of the hourly logs."""
    out = {}
    for name in os.listdir(prog.dir):
        if not name.startswith("Log_"):
            continue
        section = None
        for line in read_file(prog, name).splitlines():
            m = re.match(r"^\[(.*)\]$", line)
            if m:
                section = m.group(1)
            elif section == "TEMP" and "=" in line:
                key, value = line.rsplit("=", 1)
                out[(name, key)] = value
    return out


def local_login(prog):
    prog.wait_drawn("Local Management")
    prog.click_at(LOCAL_BUTTON)
    prog.wait_drawn_at("Local(127.0.0.1)", 24, 4, timeout=60)


def remote_login(prog):
    prog.wait_drawn("Remote Management")
    prog.click_at(REMOTE_BUTTON)
    prog.wait_drawn("Remote Access Login")
    prog.click_at(CLEAR_BUTTON)
    for point, text in ((IP_EDIT, REMOTE), (USER_EDIT, USER), (PASSWORD_EDIT, PASSWORD)):
        prog.type_into(point, text)
    prog.click_at(LOGIN_BUTTON)
    prog.wait_drawn_at(REMOTE, 24, 4, timeout=60)


def temperature_frame(prog, predicate, after, what):
    return prog.wait_frame(lambda f: find(f, "Value(C)", 202, 145) and predicate(f), 30, after=after, what=what)


class SetupPageChecks:
    """What the SETUP, event list and voltage pages do on either machine; the subclass logs in."""
    MACHINE = None
    REMOTE_BIT = 0

    def setup_frame(self, after):
        return self.prog.wait_frame(lambda f: find(f, "SETUP", 87, 115), 30, after=after, what="the SETUP page")

    def test_1_page_drawn_with_its_controls(self):
        before = len(self.prog.frames())
        self.prog.show_page("SETUP")
        frame = self.setup_frame(before)
        for caption, y in (("Save", 203), ("Load", 294)):
            d = find(frame, caption, 326, y)
            self.assertTrue(d, caption)
            self.assertEqual((203, 51, 30, WHITE, "Arial", True), (d.w, d.h, d.size, d.color, d.family, d.bold), caption)
        for label, x in (("Auto Setting", 350), ("RecordInfo", 150)):
            d = find(frame, label, x, 365)
            self.assertTrue(d, label)
            self.assertEqual((100, 24, 14, TEXT, True), (d.w, d.h, d.size, d.color, d.bold), label)
        title = find(frame, "SETUP", 87, 115)
        self.assertEqual((25, TEXT, True), (title.size, title.color, title.bold))

    def test_2_save_and_load_reach_every_page(self):
        prog = self.prog
        prog.save_settings()
        self.assertEqual(str(self.AUTO_BIT + self.REMOTE_BIT), prog.ini_section("SETUP")["Value"])
        self.assertTrue(prog.ini_section("TEMP")["Value"].startswith("90 0 0 "))
        self.assertEqual("6000 500 0 5000 600 0", prog.ini_section("FAN")["Value"])

        write_ini(prog, {"SETUP": {"Value": str(self.AUTO_BIT)}, "TEMP": {"Value": "70 10 0"}})
        prog.load_settings()
        before = len(prog.frames())
        prog.show_page("TEMP")
        frame = temperature_frame(prog, lambda f: True, before, "the temperature page")
        self.assertEqual(["70"], edit_texts(frame, 0, 279))
        self.assertEqual(["10"], edit_texts(frame, 0, 371))

    def test_3_beeper_sounds_once_a_second_while_an_alarm_is_raised(self):
        prog = self.prog
        # Switched on without an alarm: silent.
        prog.show_page("SETUP")
        prog.click_at(BEEP_SWITCH)
        wait_polls(self.MACHINE, 6)
        silent = beeps(self.MACHINE)
        wait_polls(self.MACHINE, 6)
        self.assertEqual(silent, beeps(self.MACHINE), "no alarm, no beep")

        # The Chipset sensor (97, above its 85) raises the alarm once its Alert box is checked.
        prog.show_page("TEMP")
        prog.click_at(alert_box(2))
        wait_for(lambda: beeps(self.MACHINE) > silent, 30, interval=0.2, what="the first beep")
        first, start = beeps(self.MACHINE), time.monotonic()
        wait_for(lambda: beeps(self.MACHINE) >= first + 5, 30, interval=0.2, what="five more beeps")
        rate = (beeps(self.MACHINE) - first) / (time.monotonic() - start)
        self.assertGreater(rate, 0.5, "about one beep a second")
        self.assertLess(rate, 1.6, "about one beep a second")

        # Switched off during the alarm: the beeps stop (one already asked for may still come).
        prog.show_page("SETUP")
        prog.click_at(BEEP_SWITCH)
        wait_polls(self.MACHINE, 6)
        stopped = beeps(self.MACHINE)
        wait_polls(self.MACHINE, 6)
        self.assertEqual(stopped, beeps(self.MACHINE), "off: no further beep")
        prog.show_page("TEMP")
        prog.click_at(alert_box(2))

    def test_4_event_list_shows_the_alarm_texts(self):
        prog = self.prog
        # The Chipset reading set the temperature alarm text at the first poll.
        before = len(prog.frames())
        prog.show_page("Event")
        frame = prog.wait_frame(lambda f: find(f, "Event List", 87, 115), 30, after=before, what="the event list")
        temp = [d for d in frame if d.text.startswith("Temperature Abnormal ")]
        self.assertEqual(1, len(temp), [d.text for d in frame])
        d = temp[0]
        self.assertRegex(d.text, "^Temperature Abnormal %s$" % TIME_TEXT)
        self.assertEqual((40, 180, 15, UNIT_POINT, 0, RED, "Arial"),
                         (d.x, d.y, d.size, d.unit, d.style, d.color, d.family))
        self.assertFalse([d for d in frame if d.text.startswith("FanSpeed Abnormal ")])

        # A fan above its limit: its text follows on the next line, in the next frame asked for.
        SERVICE.cmd("board fan 0x21 value=9000 at=%s" % self.MACHINE)
        try:
            # Two readings of that fan: the poll of the first has ended, its text is set.
            reads = "journal count step=put target=GetValue name=ID value=ID:VT_I4=33 machine=%s" % self.MACHINE
            start = int(SERVICE.cmd(reads))
            wait_for(lambda: int(SERVICE.cmd(reads)) >= start + 2, 30, interval=0.5, what="two fan readings")
        finally:
            SERVICE.cmd("board fan 0x21 value=1800 at=%s" % self.MACHINE)
        before = len(prog.frames())
        prog.show_page("Event")
        frame = prog.wait_frame(lambda f: [d for d in f if d.text.startswith("FanSpeed Abnormal ")], 30,
                                after=before, what="the fan alarm on the event list")
        fan = [d for d in frame if d.text.startswith("FanSpeed Abnormal ")]
        self.assertRegex(fan[0].text, "^FanSpeed Abnormal %s$" % TIME_TEXT)
        self.assertEqual((40, 210, RED), (fan[0].x, fan[0].y, fan[0].color))
        self.assertTrue(find(frame, temp[0].text, 40, 180), "the temperature text stays first")

    def test_5_no_voltage_page(self):
        main, buttons = self.prog.bar_buttons()
        self.assertNotIn("Voltage", buttons)
        self.assertIn("SETUP", buttons)
        self.assertIn("Event", buttons)
        # One page window per bar button (besides the login view): none for the voltage page.
        login_view = {c["parent"] for c in main["children"] if c["text"] == "Local Management"}
        pages = [c for c in main["children"]
                 if c["class"] == "#32770" and c["parent"] == main["hwnd"] and c["hwnd"] not in login_view]
        self.assertEqual(len(buttons), len(pages))


class LocalSetupTest(SetupPageChecks, unittest.TestCase):
    """Logged in by itself on the demo board (the automatic login loads every page, so "Auto
    Setting" comes back checked)."""
    MACHINE = "local"
    AUTO_BIT = 1

    @classmethod
    def setUpClass(cls):
        SERVICE.cmd("reset")
        cls.prog = QorvProgram(ARGS.exe, ARGS.winlist, ini="[SETUP]\nValue=1\n").start()
        cls.prog.wait_drawn_at("Local(127.0.0.1)", 24, 4, timeout=60)

    @classmethod
    def tearDownClass(cls):
        cls.prog.stop()

    def test_6_record_info_switches_the_hourly_log(self):
        prog = self.prog
        wait_polls("local", 6)
        self.assertEqual({}, log_times(prog), "logging is off")
        prog.show_page("SETUP")
        prog.click_at(RECORD_INFO)
        entries = wait_for(lambda: log_times(prog), 30, interval=0.5, what="a temperature log entry")
        for value in entries.values():
            self.assertRegex(value, "^%s$" % TIME_TEXT)

        prog.click_at(RECORD_INFO)
        wait_polls("local", 6)   # a poll under way when the box was clicked may still write
        last = log_times(prog)
        wait_polls("local", 12)
        self.assertEqual(last, log_times(prog), "off: no further entry")


class RemoteSetupTest(SetupPageChecks, unittest.TestCase):
    """Logged in by hand to the remote demo machine."""
    MACHINE = REMOTE
    AUTO_BIT = 0
    REMOTE_BIT = 2

    @classmethod
    def setUpClass(cls):
        SERVICE.cmd("reset")
        cls.prog = QorvProgram(ARGS.exe, ARGS.winlist, ini="[SETUP]\nValue=0\n").start()
        remote_login(cls.prog)

    @classmethod
    def tearDownClass(cls):
        cls.prog.stop()

    def test_6_save_remembers_the_password_encrypted(self):
        prog = self.prog
        prog.save_settings()
        setup = prog.ini_section("SETUP")
        self.assertEqual("%s %s" % (REMOTE, USER), setup["ConnectInfo1"])
        self.assertEqual("16", setup["ps_block_len"])
        self.assertRegex(setup["ConnectInfo2"], "^[0-9a-f]{32}$")
        self.assertNotIn(PASSWORD, read_file(prog, "Set.ini"))
        # The key file made for it; openssl reads the password back under its text.
        key_text = read_file(prog, "Credential.key").strip("\r\n")
        self.assertEqual(PASSWORD, openssl_decrypt(key_text, setup["ConnectInfo2"]))


class RestartTest(unittest.TestCase):
    """A Save with "Auto Setting", then a new start from that Set.ini."""

    def test_local_restart_brings_every_page_back(self):
        SERVICE.cmd("reset")
        with QorvProgram(ARGS.exe, ARGS.winlist, ini="[SETUP]\nValue=0\n") as prog:
            local_login(prog)
            prog.click_at(high_edit(0))
            prog.key("End", "BackSpace", "BackSpace", "BackSpace")
            prog.xdo("type", "--delay", 60, "66")
            prog.click_at(alert_box(2))
            prog.show_page("FAN")
            prog.click_at(low_edit(0))
            prog.key("End", "BackSpace", "BackSpace", "BackSpace")
            prog.xdo("type", "--delay", 60, "700")
            prog.show_page("SETUP")
            for box in (AUTO_SETTING, RECORD_INFO, BEEP_SWITCH):
                prog.click_at(box)
            prog.save_settings()
            self.assertEqual("13", prog.ini_section("SETUP")["Value"])
            ini = read_file(prog, "Set.ini")

        SERVICE.cmd("journal clear")
        with QorvProgram(ARGS.exe, ARGS.winlist, files={"Set.ini": ini}) as prog:
            prog.wait_drawn_at("Local(127.0.0.1)", 24, 4, timeout=60)
            frame = temperature_frame(prog, lambda f: edit_texts(f, 0, 279) == ["66"], 0, "the loaded high limit")
            self.assertEqual(["0"], edit_texts(frame, 0, 371))
            # The Chipset's Alert box and the Beep Switch came back: the alarm sounds.
            wait_for(lambda: beeps("local") > 0, 30, interval=0.5, what="beeps after the restart")
            # "RecordInfo" came back: the hourly log is written.
            wait_for(lambda: log_times(prog), 30, interval=0.5, what="the hourly log after the restart")
            before = len(prog.frames())
            prog.show_page("FAN")
            frame = prog.wait_frame(lambda f: find(f, "Value(RPM)", 202, 145), 30, after=before, what="the fan page")
            self.assertEqual(["700"], edit_texts(frame, 0, 371))

    def test_remote_restart_logs_in_with_the_stored_password(self):
        SERVICE.cmd("reset")
        with QorvProgram(ARGS.exe, ARGS.winlist, ini="[SETUP]\nValue=0\n") as prog:
            remote_login(prog)
            prog.show_page("SETUP")
            prog.click_at(AUTO_SETTING)
            prog.save_settings()
            self.assertEqual("3", prog.ini_section("SETUP")["Value"])
            files = {"Set.ini": read_file(prog, "Set.ini"), "Credential.key": read_file(prog, "Credential.key")}

        with QorvProgram(ARGS.exe, ARGS.winlist, files=files) as prog:
            prog.wait_drawn_at(REMOTE, 24, 4, timeout=60)
            self.assertIn("POWER", prog.bar_buttons()[1])


if __name__ == "__main__":
    run_with_service(sys.modules[__name__])
