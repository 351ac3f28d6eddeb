"""Logging in, end to end: the real QorvPlus.exe under Wine against the hosted board simulator
(a private service on a free port; the demo remote machine at 127.0.0.2). Local and remote
logins with their message boxes, Remember, the automatic logins from a prepared Set.ini (the
stored password encrypted here with the openssl command line), the page bar and the login
log, and reconnection after the board goes off and comes back."""
import os
import re
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from qorv_e2e import QorvProgram, openssl_encrypt, run_with_service, wait_for  # noqa: E402

TITLE = "Qorv V1.33"
REMOTE = "127.0.0.2"
USER = "operator"
PASSWORD = "Qorv%42pw"
ARGS = None
SERVICE = None

# Login view controls, in window coordinates (centre points).
LOCAL_BUTTON = (144, 227)
REMOTE_BUTTON = (424, 227)
IP_EDIT = (338, 197)
USER_EDIT = (338, 245)
PASSWORD_EDIT = (338, 286)
REMEMBER_BOX = (92, 338)
CLEAR_BUTTON = (258, 339)
LOGIN_BUTTON = (408, 339)
BACK_BUTTON = (465, 138)

PAGES = [  # index: bar caption, present on the demo board locally / remotely
    ("TEMP", True, True), ("FAN", True, True), ("Voltage", False, False), ("WDT", True, True),
    ("DIO", True, True), ("Smart Fan", True, True), ("Event", True, True), ("SETUP", True, True),
    ("POWER", False, True), ("CPU", None, False),
]


def intel_processor():
    with open("/proc/cpuinfo") as f:
        m = re.search(r"vendor_id\s*:\s*(\S+)", f.read())
    return bool(m) and m.group(1).endswith("Intel")


def expected_bar(remote):
    """{caption: (left, right)} by the bar's packing formula for the pages present."""
    present = []
    for i, (caption, local, rem) in enumerate(PAGES):
        here = rem if remote else local
        if here is None:
            here = intel_processor()
        if here:
            present.append(i)
    out, x = {}, 540
    for i in reversed(present):
        right = x - 1 - (i % 2)
        out[PAGES[i][0]] = (right - 49, right)
        x = right - 49
    return out


class LoginProgram(QorvProgram):
    def __init__(self, **kw):
        super().__init__(ARGS.exe, ARGS.winlist, **kw)

    def fill(self, ip, user, password):
        self.click_at(CLEAR_BUTTON)
        self.type_into(IP_EDIT, ip)
        self.type_into(USER_EDIT, user)
        self.type_into(PASSWORD_EDIT, password)


def window_texts(prog):
    """The text of every window of the program, as another process reads it."""
    texts = []
    for w in prog.windows():
        texts.append(w["text"])
        texts.extend(c["text"] for c in w["children"])
    return texts


class LocalLoginTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        SERVICE.cmd("reset")
        cls.prog = LoginProgram(ini="[SETUP]\nValue=0\n").start()

    @classmethod
    def tearDownClass(cls):
        cls.prog.stop()

    def test_1_local_login_builds_the_bar_and_shows_the_first_page(self):
        prog = self.prog
        caption = prog.wait_drawn("Local Management")
        self.assertEqual((40, 294, 18, 0xFFFFFFFF), (caption.x, caption.y, caption.size, caption.color))
        prog.click_at(LOCAL_BUTTON)
        server = prog.wait_drawn("Local(127.0.0.1)")
        self.assertEqual((24, 4), (server.x, server.y))
        self.assertEqual(17, server.size)
        version = wait_for(lambda: [d for d in prog.drawn("V1.33") if d.size == 16], what="small version")[-1]
        self.assertEqual((190, 459), (version.x, version.y))
        title = prog.wait_drawn("Temperature Sensors")
        self.assertEqual((87, 115), (title.x, title.y))

        bar = expected_bar(remote=False)
        main, buttons = prog.bar_buttons()
        self.assertEqual(sorted(bar), sorted(buttons))
        for caption, (left, right) in bar.items():
            self.assertIn(caption, buttons, "a bar button for %s" % caption)
            b = buttons[caption]
            self.assertEqual((left, 49, right - left, 37), (b["x"] - main["x"], b["y"] - main["y"], b["w"], b["h"]),
                             caption)
            self.assertTrue(b["visible"], caption)
            drawn = prog.wait_drawn(caption)
            self.assertEqual((left, 71), (drawn.x, drawn.y), caption)
        for caption in ("Voltage", "POWER"):
            self.assertNotIn(caption, buttons)
        # the login view is gone from sight
        self.assertFalse([c for c in main["children"] if c["id"] == 1000 and c["visible"]])

    def test_2_login_log_entry_with_an_empty_user(self):
        path = os.path.join(self.prog.dir, "Login.log")
        def read():
            if not os.path.exists(path):
                return None
            with open(path, errors="replace") as f:
                return f.read()
        text = wait_for(read, what="Login.log")
        self.assertIn("[Event]", text)
        self.assertRegex(text, r"\d\d:\d\d:\d\d [A-Z][a-z][a-z],[A-Z][a-z][a-z] \d\d,\d{4}=User  Login")

    def test_3_page_switching(self):
        prog = self.prog
        left, right = expected_bar(remote=False)["SETUP"]
        prog.click_at(((left + right) // 2, 67))
        prog.wait_drawn_at("SETUP", 87, 115)


class LocalFirmwareMissingTest(unittest.TestCase):
    def test_not_supported_and_the_choice_stays(self):
        SERVICE.cmd("reset")
        SERVICE.cmd("board class absent")
        with LoginProgram(ini="[SETUP]\nValue=0\n") as prog:
            prog.wait_drawn("Local Management")
            prog.click_at(LOCAL_BUTTON)
            self.assertEqual("Not Support Qorv", prog.answer_box())
            local = prog.child(1000)
            self.assertTrue(local and local[0]["visible"])
            self.assertFalse(prog.drawn("Local(127.0.0.1)"))
        SERVICE.cmd("board class present")


class RemoteLoginTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        SERVICE.cmd("reset")
        cls.prog = LoginProgram(ini="[SETUP]\nValue=0\n").start()
        cls.prog.wait_drawn("Remote Management")
        cls.prog.click_at(REMOTE_BUTTON)
        cls.prog.wait_drawn("Remote Access Login")

    @classmethod
    def tearDownClass(cls):
        cls.prog.stop()

    def test_0_the_remote_form_and_its_labels(self):
        prog = self.prog
        for text, x, y, size in [("IP Address", 84, 188, 16), ("User Name", 84, 232, 16),
                                 ("Password", 84, 278, 16), ("Remote Access Login", 224, 138, 20)]:
            d = prog.wait_drawn_at(text, x, y)
            self.assertEqual((size, 0xFF1288A1, "Arial"), (d.size, d.color, d.family), text)
            self.assertTrue(d.bold, text)
        for control_id in (1004, 1005, 1006, 1025, 1500):
            self.assertTrue(any(c["visible"] for c in prog.child(control_id)), control_id)
        self.assertFalse(prog.child(1000)[0]["visible"])

    def attempt(self, ip, password):
        self.prog.fill(ip, USER, password)
        self.prog.click_at(LOGIN_BUTTON)

    def test_1_failures_show_their_messages(self):
        cases = [
            ("127.000.0.2", PASSWORD, None, "Illegal IP-Address"),
            (REMOTE, "wrong", None, "Username&Password error or insufficient privileges"),
            (REMOTE, PASSWORD, "power %s off" % REMOTE, "Server is OFF Line"),
            (REMOTE, PASSWORD, "board class absent at=%s" % REMOTE, "Not Support Qorv"),
            (REMOTE, PASSWORD, "fault blanket root\\wmi hr=E_FAIL", "Can't connect to server"),
            (REMOTE, PASSWORD, "fault clientsecurity Win32_OperatingSystem hr=E_NOINTERFACE", "Other Unknow Error"),
        ]
        for ip, password, setup, message in cases:
            with self.subTest(message=message):
                SERVICE.cmd("reset")
                if setup:
                    SERVICE.cmd(setup)
                self.attempt(ip, password)
                self.assertEqual(message, self.prog.answer_box())
                self.assertTrue(self.prog.child(1025)[0]["visible"], "the form stays")

    def test_2_cimv2_refusal_shows_nothing_and_gives_the_caption_back(self):
        prog = self.prog
        SERVICE.cmd("reset")
        SERVICE.cmd("fault connect root\\cimv2 hr=E_FAIL")
        before = len(prog.drawn("Logining"))
        self.attempt(REMOTE, PASSWORD)
        wait_for(lambda: len(prog.drawn("Logining")) > before, what="the caption Logining")
        wait_for(lambda: SERVICE.cmd("journal count step=connect target=root\\cimv2") != "0",
                 what="the root\\cimv2 attempt")
        # the next frame (a hover) shows the caption back
        def caption_back():
            prog.click_at((LOGIN_BUTTON[0] - 150, LOGIN_BUTTON[1]))   # hover Clear: a repaint
            prog.move_mouse(0, 0)
            last = [d for d in prog.drawn_strings() if d.text in ("Login", "Logining") and d.y == 328]
            return last and last[-1].text == "Login"
        wait_for(caption_back, 30, interval=0.5, what="the caption Login again")
        self.assertFalse([w for w in prog.windows() if w["class"] == "#32770" and w["text"] == "Qorv"])

    def test_3_one_attempt_for_two_clicks_back_refused_then_success(self):
        prog = self.prog
        SERVICE.cmd("reset")
        prog.fill(REMOTE, USER, PASSWORD)
        # Another process reads the windows' texts: the password edit's holds stars only.
        texts = window_texts(prog)
        self.assertTrue([t for t in texts if t and set(t) == {"*"}], texts)
        self.assertFalse([t for t in texts if PASSWORD in t], "the password typed, in a window's text")
        prog.click_at(REMEMBER_BOX)
        SERVICE.cmd("journal clear")
        SERVICE.cmd("hold connect root\\wmi")
        prog.click_at(LOGIN_BUTTON)
        self.assertEqual("held", SERVICE.cmd("wait-held connect root\\wmi 30000"))
        prog.click_at(LOGIN_BUTTON)
        prog.click_at(BACK_BUTTON)
        self.assertTrue(prog.child(1025)[0]["visible"], "Back is refused while logging in")
        self.assertFalse(prog.child(1000)[0]["visible"])
        SERVICE.cmd("release connect root\\wmi")
        prog.wait_drawn_at(REMOTE, 24, 4, timeout=60)
        self.assertEqual("1", SERVICE.cmd("journal count step=connect target=root\\wmi"))
        self.assertFalse([t for t in window_texts(prog) if PASSWORD in t], "the password, in the hidden login view")

        bar = expected_bar(remote=True)
        main, buttons = prog.bar_buttons()
        self.assertEqual(sorted(bar), sorted(buttons))
        for caption, (left, right) in bar.items():
            self.assertEqual(left, buttons[caption]["x"] - main["x"], caption)

        with open(os.path.join(prog.dir, "Set.ini"), errors="replace") as f:
            ini = f.read()
        self.assertIn("ConnectInfo3=1", ini)
        self.assertIn("ConnectInfo1=%s %s" % (REMOTE, USER), ini)
        self.assertNotIn("ConnectInfo2", ini)
        type(self).saved_ini = ini

    def test_4_the_next_start_restores_server_and_user(self):
        with LoginProgram(files={"Set.ini": self.saved_ini}) as prog:
            prog.wait_drawn("Remote Management")
            prog.click_at(REMOTE_BUTTON)
            prog.wait_drawn(REMOTE)
            prog.wait_drawn(USER)
            self.assertFalse(prog.drawn(PASSWORD))


class LongAddressTest(unittest.TestCase):
    def test_a_thousand_characters_then_login_answers(self):
        SERVICE.cmd("reset")
        typed = "".join(str(i % 10) for i in range(1000))
        with LoginProgram(ini="[SETUP]\nValue=0\n") as prog:
            prog.wait_drawn("Remote Management")
            prog.click_at(REMOTE_BUTTON)
            prog.wait_drawn("Remote Access Login")
            prog.click_at(IP_EDIT)
            prog.xdo("type", "--delay", 1, typed)
            prog.click_at(LOGIN_BUTTON)
            # (a guard, not a measure: every key is taken in first, each with its frame)
            self.assertEqual("Illegal IP-Address", prog.answer_box(300))
            # The field shows the end of the text.
            shown = [d.text for d in prog.drawn_strings() if (d.x, d.y) == (207, 179)]
            self.assertTrue(shown and 10 < len(shown[-1]) < 60 and typed.endswith(shown[-1]), shown[-1:])
            self.assertTrue(prog.child(1025)[0]["visible"], "the remote form stays")


class AutoLoginTest(unittest.TestCase):
    def test_1_local_from_set_ini(self):
        SERVICE.cmd("reset")
        with LoginProgram(ini="[SETUP]\nValue=1\n") as prog:
            prog.wait_drawn("Local(127.0.0.1)", timeout=60)
            prog.wait_drawn("Temperature Sensors")

    def remote(self, key_text_stored, key_text_file):
        hexed, length = openssl_encrypt(key_text_stored, PASSWORD)
        ini = ("[SETUP]\nValue=3\nConnectInfo1=%s %s\nConnectInfo2=%s\nps_block_len=%d\n"
               % (REMOTE, USER, hexed, length))
        return LoginProgram(files={"Set.ini": ini, "Credential.key": key_text_file})

    def test_2_remote_with_a_password_encrypted_by_openssl(self):
        SERVICE.cmd("reset")
        key = "Kx7#pQ2!vL9@wZ4$mN8%rT5^e"
        with self.remote(key, key) as prog:
            prog.wait_drawn_at(REMOTE, 24, 4, timeout=60)
            prog.wait_drawn("POWER")

    def test_3_another_key_text_fails_like_a_wrong_password(self):
        SERVICE.cmd("reset")
        with self.remote("Kx7#pQ2!vL9@wZ4$mN8%rT5^e", "another key text entirely") as prog:
            self.assertEqual("Username&Password error or insufficient privileges", prog.answer_box(60))
            self.assertTrue(prog.child(1025)[0]["visible"], "the remote form stays")


class OneLoginAtATimeTest(unittest.TestCase):
    def test_remote_click_during_the_local_connection_does_nothing(self):
        SERVICE.cmd("reset")
        prog = LoginProgram(ini="[SETUP]\nValue=0\n").start()
        try:
            prog.wait_drawn("Local Management")
            SERVICE.cmd("hold connect root\\wmi")
            prog.click_at(LOCAL_BUTTON)
            self.assertEqual("held", SERVICE.cmd("wait-held connect root\\wmi 30000"))
            # The UI thread is inside the local connection: the click waits in its queue.
            prog.click_at(REMOTE_BUTTON)
            SERVICE.cmd("release connect root\\wmi")
            prog.wait_drawn_at("Local(127.0.0.1)", 24, 4, timeout=60)
            main, buttons = prog.bar_buttons()
            self.assertEqual(sorted(expected_bar(remote=False)), sorted(buttons))

            # The connection stays a local one: a reconnection after the board's restart succeeds.
            SERVICE.cmd("power local off")
            prog.wait_drawn_at("Connecting to the server...", 140, 4, timeout=30)
            SERVICE.cmd("power local on")
            prog.wait_frame(lambda f: prog.status_of(f) == "" and any(d.text == "CPU Temperature" for d in f),
                            60, after=len(prog.frames()), what="a frame after the reconnection")
            self.assertEqual("0", SERVICE.cmd("journal count step=connect resource=\\\\Local(127.0.0.1)\\root\\wmi"))
        finally:
            prog.stop()


class ReconnectTest(unittest.TestCase):
    def rss_kb(self, pid):
        with open("/proc/%d/status" % pid) as f:
            return int(re.search(r"VmRSS:\s+(\d+)", f.read()).group(1))

    def test_board_off_and_back(self):
        SERVICE.cmd("reset")
        # The temperature page is to see the loss: without digital lines no DIO page reads
        # every 50 ms and starts the reconnection before it.
        SERVICE.cmd("board dio absent")
        with LoginProgram(ini="[SETUP]\nValue=1\n") as prog:
            prog.wait_drawn("Temperature Sensors", timeout=60)
            SERVICE.cmd("power local off")
            # (Whether "Server is OFF Line" is drawn first depends on which page sees the loss.)
            prog.wait_drawn_at("Connecting to the server...", 140, 4, timeout=30)

            def attempts():
                return int(SERVICE.cmd("journal count step=connect target=root\\wmi"))
            first = attempts()
            wait_for(lambda: attempts() >= first + 10, 30, interval=0.5, what="ten reconnect attempts")
            rss_early = self.rss_kb(prog.proc.pid)
            start_count, start_time = attempts(), time.monotonic()
            wait_for(lambda: attempts() >= start_count + 40, 60, interval=0.5, what="forty more attempts")
            rate = (attempts() - start_count) / (time.monotonic() - start_time)
            self.assertLess(rate, 2.6, "about one attempt per 500 ms")
            self.assertGreater(rate, 1.0, "about one attempt per 500 ms")
            self.assertLess(self.rss_kb(prog.proc.pid) - rss_early, 4096, "the process does not grow")

            polls = int(SERVICE.cmd("journal count step=execmethod target=GetValue"))
            SERVICE.cmd("power local on")
            wait_for(lambda: int(SERVICE.cmd("journal count step=execmethod target=GetValue")) > polls + 2,
                     30, interval=0.5, what="polling to resume after WM_RECONNECTED")
            settled = attempts()
            time.sleep(2)   # no attempts once reconnected (the timer has stopped)
            self.assertEqual(settled, attempts())


if __name__ == "__main__":
    run_with_service(sys.modules[__name__])
