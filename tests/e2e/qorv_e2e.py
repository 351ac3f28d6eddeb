"""End-to-end test bed: runs the real QorvPlus.exe under Wine on a display and watches it.

    from qorv_e2e import Program, skip_if_cannot_run
    prog = Program(exe, winlist=helper, trace=True, ini="[SETUP]\\nValue=0\\n")
    prog.start()
    win = prog.wait_window("Qorv V1.33")
    prog.drawn_strings()          # what GDI+ drew, from Wine's trace channel
    prog.screenshot("name")       # a PNG of the whole display, kept in the scratch folder
    prog.stop()

Each program runs in its own scratch program directory (a copy of the exe, its own
Set.ini and logs). The Wine prefix is the tree's shared one: only our own processes are ever
killed, never the wineserver. DISPLAY comes from the environment; without one a private Xvfb
is started (scripts/xvfb-lib) and stopped again. However the test ends (an interrupt too),
its programs, displays, services and scratch folders go with it (at_exit).
"""
import atexit
import binascii
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
SCRIPTS = os.path.join(ROOT, "scripts")
WINE64 = "/usr/lib/wine/wine64"
# QORV_WINE32 (scripts/wine-env) can name a stand-in loader for a run.
WINE32 = os.environ.get("QORV_WINE32", "/usr/lib/wine/wine")
SKIP = 77


class E2EError(AssertionError):
    pass


class E2ETimeout(E2EError):
    """wait_for's time-out."""


# ---- the way out -------------------------------------------------------------------------
# What a test started ends with the test however it ends: at its end, at an error, at an
# interrupt. unittest skips tearDown and tearDownClass at an interrupt, and the programs run in
# sessions of their own, out of a Ctrl-C's reach. A TERM or HUP ends the test as an INT does.
_AT_EXIT = []


def at_exit(action):
    """Runs action() on the way out of this test process, the last one given first."""
    _AT_EXIT.append(action)
    return action


def _way_out():
    while _AT_EXIT:
        try:
            _AT_EXIT.pop()()
        except Exception as e:
            print("e2e: on the way out: %s" % e, file=sys.stderr)


atexit.register(_way_out)
for _sig in (signal.SIGTERM, signal.SIGHUP):
    signal.signal(_sig, signal.default_int_handler)


def processes_in(folder):
    """The processes (other than this one) still running from `folder` or in a Wine prefix
    inside it: a command line that names it (a 32-bit program shows its command line in the
    Windows form, Z:\\tmp\\...), or WINEPREFIX there (a Wine server, the prefix's own programs)."""
    forms = (folder.encode(), ("Z:" + folder.replace("/", "\\")).encode())
    prefix = b"WINEPREFIX=" + folder.encode() + b"/"
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == os.getpid():
            continue
        try:
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                command = f.read()
            with open("/proc/%s/environ" % entry, "rb") as f:
                environ = f.read().split(b"\0")
        except OSError:
            continue
        if any(form in command for form in forms) or any(e.startswith(prefix) for e in environ):
            found.append(int(entry))
    return found


def kill_processes_in(folder):
    for pid in processes_in(folder):
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


def marked_processes(pid):
    """The processes still carrying the mark of the scripts/test run whose process id is `pid`."""
    mark = ("QORV_TEST_RUN=%d." % pid).encode()
    found = []
    for entry in os.listdir("/proc"):
        try:
            with open("/proc/%s/environ" % entry, "rb") as f:
                if any(item.startswith(mark) for item in f.read().split(b"\0")):
                    found.append(int(entry))
        except (OSError, ValueError):
            pass
    return found


def scratch_folder(prefix, keep=False):
    """A new folder in the temporary folder. On the way out whatever still runs from it ends,
    and the folder goes (unless `keep`)."""
    path = tempfile.mkdtemp(prefix=prefix)

    def end():
        if os.path.exists(path):    # not yet removed by the one who used it
            kill_processes_in(path)
            if not keep:
                shutil.rmtree(path, ignore_errors=True)
    at_exit(end)
    return path


# ---- environment ------------------------------------------------------------------------


def port_free(port):
    """Whether a simulator service could listen on port: free on 127.0.0.1 and on the demo
    remote machine's 127.0.0.2."""
    for address in ("127.0.0.1", "127.0.0.2"):
        with socket.socket() as s:
            try:
                s.bind((address, port))
            except OSError:
                return False
    return True


def free_port(count=1):
    """A port free for a simulator service, with the count - 1 ports above it free too."""
    while True:
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            port = s.getsockname()[1]
        if port + count <= 65536 and all(port_free(p) for p in range(port, port + count)):
            return port


class SimService:
    """A private simulator service on a free port; this process and the programs it starts
    reach it (the locator DLL reads QORV_SIM_PORT at every call). `exe` picks the service
    program; by default scripts/sim-service's own choice."""

    def __init__(self, exe=None):
        self.port = free_port()
        os.environ["QORV_SIM_PORT"] = str(self.port)
        self.env = dict(os.environ)
        if exe:
            self.env["QORV_SIM_SERVICE"] = os.path.abspath(exe)
        self.script = os.path.join(SCRIPTS, "sim-service")
        log = os.path.join(ROOT, "build", "sim-service", "%d.log" % self.port)
        out = subprocess.run([self.script, "start"], env=self.env, capture_output=True, text=True)
        if out.returncode != 0 and os.path.exists(log) and os.path.getsize(log) == 0:
            # Now and then Wine ends a process before any of its code ran: not one line in the
            # service's log, which gives its reason for every failure of its own. Once more.
            print("the simulator service ended before running any of its code; started once more",
                  file=sys.stderr)
            out = subprocess.run([self.script, "start"], env=self.env, capture_output=True, text=True)
        if out.returncode != 0:
            raise E2EError("the simulator service did not start: " + out.stderr + out.stdout)
        self.stopped = False
        at_exit(self.stop)

    def cmd(self, line):
        out = subprocess.run([self.script, "cmd", line], env=self.env, capture_output=True, text=True,
                             timeout=120)
        answer = out.stdout.strip()
        if out.returncode != 0 or answer.startswith("error"):
            raise E2EError("simulator: %r -> %r %s" % (line, answer, out.stderr))
        return answer

    def stop(self):
        if not self.stopped:
            subprocess.run([self.script, "stop"], env=self.env, capture_output=True)
            self.stopped = True

def pe_machine(path):
    out = subprocess.run([os.path.join(SCRIPTS, "pe-machine"), path], capture_output=True, text=True)
    return out.stdout.strip()


def cannot_run(exe):
    """True for a 32-bit exe where this kernel refuses the 32-bit loader (scripts/wine32-status);
    E2EError where that loader is missing or broken, which is no reason to skip."""
    if not exe or pe_machine(exe) != "i386":
        return False
    out = subprocess.run([os.path.join(SCRIPTS, "wine32-status"), WINE32], capture_output=True, text=True)
    if out.returncode == SKIP:
        return True
    if out.returncode != 0:
        raise E2EError("%s needs the 32-bit Wine loader: %s" % (os.path.basename(exe), out.stderr.strip()))
    return False


def skip_if_cannot_run(*exes):
    """Exits 77 (skipped) when an exe is 32-bit and this kernel refuses 32-bit code; exits 1
    when the 32-bit loader is missing or broken."""
    for exe in exes:
        try:
            refused = cannot_run(exe)
        except E2EError as e:
            print("e2e: %s" % e, file=sys.stderr)
            sys.exit(1)
        if refused:
            print("e2e: this kernel does not execute 32-bit code; %s cannot run here"
                  % os.path.basename(exe), file=sys.stderr)
            sys.exit(SKIP)


def wine_env(debug="-all"):
    """The settings of scripts/wine-env, with the prefix created when missing."""
    prefix = os.environ.get("QORV_WINEPREFIX", os.path.join(ROOT, "build", "wineprefix"))
    if not os.path.exists(os.path.join(prefix, ".qorv-ready")):
        subprocess.run([os.path.join(SCRIPTS, "wine-prefix")], check=True)
    env = dict(os.environ)
    env.update({
        "WINEPREFIX": prefix,
        "WINEARCH": "win64",
        "WINEDEBUG": debug,
        "WINEDLLOVERRIDES": "mscoree,mshtml=;winemenubuilder.exe=d",
        "WINELOADER": WINE64,
    })
    return env


def wine_desktop_display():
    """The X display of this tree's Wine desktop while one runs there, or None. Every Wine
    program of the prefix joins that desktop: on another display it ends at its first drag
    (scripts/wine-desktop says why)."""
    out = subprocess.run([os.path.join(SCRIPTS, "wine-desktop")], capture_output=True, text=True)
    return out.stdout.strip() or None


def start_xvfb(first=91, last=140, screen="1280x1024x24"):
    """A private Xvfb (scripts/xvfb-lib) on the first free number from `first` to `last`, with
    `screen` as Xvfb's -screen takes it: its display name and pid."""
    out = subprocess.run(
        ["bash", "-c", 'source "$1/xvfb-lib" && xvfb_start "$2" "$3" "$4" && echo "$DISPLAY $QORV_XVFB_PID"',
         "bash", SCRIPTS, str(first), str(last), screen], capture_output=True, text=True)
    if out.returncode != 0:
        raise E2EError("no virtual display could be started")
    name, pid = out.stdout.split()
    at_exit(lambda: end_xvfb(name, int(pid)))
    return name, int(pid)


def end_xvfb(name, pid):
    """Ends the Xvfb of display `name` that start_xvfb started as `pid`, if it still runs (an
    ended one's process id may be another process's by now)."""
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            args = f.read().split(b"\0")
        if args[0].endswith(b"Xvfb") and name.encode() in args:
            os.kill(pid, signal.SIGTERM)
    except (OSError, IndexError):
        pass


class Display:
    """The display a program runs on, for the life of this object: the display of the tree's
    Wine desktop while one runs, else DISPLAY from the environment, else a private Xvfb. The
    choice goes into the environment (xdotool, screenshots and the programs use it).
    `private=True`: a private Xvfb whatever runs, the environment left as it is."""

    def __init__(self, private=False):
        self.pid = None
        if private:
            self.name, self.pid = start_xvfb()
            return
        desktop = wine_desktop_display()
        if desktop and desktop != os.environ.get("DISPLAY"):
            print("e2e: this tree's Wine desktop is on display %s: the program runs there, not on %s"
                  % (desktop, os.environ.get("DISPLAY") or "a display of its own"), file=sys.stderr)
            os.environ["DISPLAY"] = desktop
        self.name = os.environ.get("DISPLAY")
        if not self.name:
            self.name, self.pid = start_xvfb()
            os.environ["DISPLAY"] = self.name

    def close(self):
        if self.pid:
            end_xvfb(self.name, self.pid)
            self.pid = None
            if os.environ.get("DISPLAY") == self.name:
                os.environ.pop("DISPLAY", None)


def wait_for(predicate, timeout=15.0, interval=0.1, what="condition"):
    """Polls until predicate() returns something true; returns it or raises."""
    end = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > end:
            raise E2ETimeout("timed out waiting for %s" % what)
        time.sleep(interval)


# ---- GDI+ trace -------------------------------------------------------------------------

class DrawnString:
    def __init__(self, text, rect, font, brush, graphics):
        self.text = text
        self.x, self.y, self.w, self.h = rect
        self.size = font.get("size")
        self.style = font.get("style")          # 0 regular, 1 bold, 2 italic, 3 bold italic
        self.unit = font.get("unit")            # 2 = pixel
        self.family = font.get("family")        # the name asked for ("Arial")
        self.color = brush                      # ARGB, e.g. 0xFF1288A1
        self.graphics = graphics

    @property
    def bold(self):
        return bool(self.style & 1)

    @property
    def italic(self):
        return bool(self.style & 2)

    def __repr__(self):
        return "DrawnString(%r at (%g,%g) %s px style %s colour %s)" % (
            self.text, self.x, self.y, self.size, self.style,
            "0x%08X" % self.color if self.color is not None else None)


_RE_FAMILY_IN = re.compile(r"GdipCreateFontFamilyFromName L\"(.*)\", ")
_RE_FONT_IN = re.compile(r"GdipCreateFont (\w+) \(L\".*\"\), ([\d.]+), (\d+), (\d+), ")
_RE_BRUSH_IN = re.compile(r"GdipCreateSolidFill \(([0-9a-fA-F]+), ")
_RE_RESULT = re.compile(r"(GdipCreateFontFamilyFromName|GdipCreateFont|GdipCreateSolidFill) <-- (\w+)")
_RE_DRAW = re.compile(r"GdipDrawString \((\w+), L\"(.*)\", (-?\d+), (\w+), "
                      r"\((-?[\d.]+),(-?[\d.]+),(-?[\d.]+),(-?[\d.]+)\), (\w+), (\w+)\)")


def _unescape(text):
    return re.sub(r"\\x([0-9a-fA-F]{4})", lambda m: chr(int(m.group(1), 16)),
                  text.replace('\\"', '"')).replace("\\\\", "\\")


# A composition pass begins with a call of its own (no drawing makes it), then sets its clip to
# the part of the frame it composes; the clips a drawing sets within the pass are no mark.
PASS_MARK = "GdipSetPageScale ("
_RE_PASS = re.compile(re.escape(PASS_MARK) + r"(\w+), ")
_RE_CLIP = re.compile(r"GdipSetClipRect \((\w+), (-?[\d.]+), (-?[\d.]+), (-?[\d.]+), (-?[\d.]+), \d+\)")
_RE_FLUSH = re.compile(r"GdipFlush \((\w+),")
# Every picture drawing ends in GdipDrawImagePointsRect: its graphics and picture, then a line
# with the destination corners.
_RE_PICTURE = re.compile(r"GdipDrawImagePointsRect \((\w+), (\w+), \w+, 3, ")
_RE_CORNER = re.compile(r"GdipDrawImagePointsRect \((-?[\d.]+),(-?[\d.]+)\) ")


class DrawnPicture:
    def __init__(self, picture, x, y, graphics):
        self.picture = picture      # the picture's pointer: the same picture, the same pointer
        self.x, self.y = x, y       # top-left corner
        self.graphics = graphics

    def __repr__(self):
        return "DrawnPicture(%s at (%d,%d))" % (self.picture, self.x, self.y)


class Frame:
    """What the window shows after a composition pass: the strings and the pictures on it."""

    def __init__(self, strings, pictures):
        self.strings = strings
        self.pictures = pictures

    def picture_at(self, x, y):
        hits = [p.picture for p in self.pictures if (p.x, p.y) == (x, y)]
        return hits[-1] if hits else None


def parse_gdiplus_trace(lines):
    """Every GdipDrawString of a trace+gdiplus log, with its font and brush resolved."""
    return [e for e in parse_gdiplus_events(lines) if isinstance(e, DrawnString)]


def parse_gdiplus_events(lines):
    """The drawn strings of a trace+gdiplus log, with their font and brush resolved, and the
    marks of the composition passes between them: ("pass", graphics, (x, y, w, h)) where a
    pass begins (the part of the frame it composes) and ("flush", graphics) where it ends, and
    the pictures drawn (DrawnPicture)."""
    families, fonts, brushes = {}, {}, {}
    pending = {}   # per thread: the creation whose result line comes next
    pictures = {}  # per thread: (graphics, picture) whose corners come next
    beginning = set()  # graphics whose pass began and whose part is not set yet
    drawn = []
    for line in lines:
        m = _RE_PICTURE.search(line)
        if m:
            pictures[line.split(":", 1)[0]] = m.groups()
            continue
        m = _RE_CORNER.search(line)
        if m:
            picture = pictures.pop(line.split(":", 1)[0], None)
            if picture:
                drawn.append(DrawnPicture(picture[1], int(float(m.group(1))), int(float(m.group(2))), picture[0]))
            continue
        m = _RE_PASS.search(line)
        if m:
            beginning.add(m.group(1))
            continue
        m = _RE_CLIP.search(line)
        if m:
            if m.group(1) in beginning:
                beginning.discard(m.group(1))
                drawn.append(("pass", m.group(1), tuple(float(v) for v in m.groups()[1:])))
            continue
        m = _RE_FLUSH.search(line)
        if m:
            drawn.append(("flush", m.group(1)))
            continue
        thread = line.split(":", 1)[0]
        m = _RE_RESULT.search(line)
        if m:
            kind, ptr = m.groups()
            value = pending.pop((thread, kind), None)
            if value is not None:
                {"GdipCreateFontFamilyFromName": families, "GdipCreateFont": fonts,
                 "GdipCreateSolidFill": brushes}[kind][ptr] = value
            continue
        m = _RE_FAMILY_IN.search(line)
        if m:
            pending[(thread, "GdipCreateFontFamilyFromName")] = _unescape(m.group(1))
            continue
        m = _RE_FONT_IN.search(line)
        if m:
            family, size, style, unit = m.groups()
            pending[(thread, "GdipCreateFont")] = {
                "family": families.get(family), "size": float(size), "style": int(style), "unit": int(unit)}
            continue
        m = _RE_BRUSH_IN.search(line)
        if m:
            pending[(thread, "GdipCreateSolidFill")] = int(m.group(1), 16)
            continue
        m = _RE_DRAW.search(line)
        if m:
            graphics, text, _, font, x, y, w, h, _fmt, brush = m.groups()
            drawn.append(DrawnString(_unescape(text), (float(x), float(y), float(w), float(h)),
                                     fonts.get(font, {}), brushes.get(brush), graphics))
    return drawn


# ---- the program --------------------------------------------------------------------------

class Program:
    def __init__(self, exe, winlist=None, trace=False, ini=None, name="QorvPlus.exe", keep=False, files=None):
        self.exe = os.path.abspath(exe)
        self.winlist = os.path.abspath(winlist) if winlist else None
        self.trace = trace
        self.ini = ini
        self.files = files or {}    # {name: text or bytes} put beside the program before it starts
        self.name = name
        self.keep = keep or bool(os.environ.get("QORV_E2E_KEEP"))
        self.dir = None
        self.proc = None
        self.display = None
        self.trace_path = None

    # life cycle
    def start(self):
        skip_if_cannot_run(self.exe, self.winlist)
        self.display = Display()
        self.dir = scratch_folder("qorv-e2e-", keep=self.keep)
        shutil.copy2(self.exe, os.path.join(self.dir, self.name))
        if self.ini is not None:
            with open(os.path.join(self.dir, "Set.ini"), "w", newline="\r\n") as f:
                f.write(self.ini)
        for file_name, data in self.files.items():
            with open(os.path.join(self.dir, file_name), "wb") as f:
                f.write(data if isinstance(data, bytes) else data.encode())
        self.trace_path = os.path.join(self.dir, "wine.log")
        env = wine_env("err-all,fixme-all,trace+gdiplus" if self.trace else "-all")
        self.log = open(self.trace_path, "w")
        self.proc = subprocess.Popen([WINE64, os.path.join(self.dir, self.name)], cwd=self.dir,
                                     env=env, stdin=subprocess.DEVNULL, stdout=self.log,
                                     stderr=subprocess.STDOUT, start_new_session=True)
        return self

    def running(self):
        return self.proc is not None and self.proc.poll() is None

    def log_tail(self, count=20):
        """The last lines of the program's log, without the GDI+ trace (where Wine reports a
        crash, and what the program itself printed)."""
        try:
            lines = [l for l in self.trace_lines() if ":trace:gdiplus:" not in l]
        except (OSError, ValueError, AttributeError):
            return []
        return lines[-count:]

    def state(self):
        """Whether the program still runs or how it ended, and the tail of its log: said with
        every failure about a window that is not there."""
        if self.proc is None:
            return "the program was never started"
        code = self.proc.poll()
        if code is None:
            head = "the program is still running (pid %d)" % self.proc.pid
        else:
            head = "the program has ended with exit code %d" % code
        tail = self.log_tail()
        return head + ("; the tail of its log:\n  " + "\n  ".join(tail) if tail else "; its log is empty")

    def wait_exit(self, timeout=15.0):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise E2EError("the program did not end within %g s; %s" % (timeout, self.state()))

    def leftovers(self):
        """Our processes still alive: anything started from this scratch folder."""
        return processes_in(self.dir)

    def stop(self):
        """Ends the program (if still running) and everything started from its folder."""
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait(5)
        if self.dir:
            kill_processes_in(self.dir)
        if getattr(self, "log", None):
            self.log.close()
            self.log = None
        if self.display:
            self.display.close()
            self.display = None
        if self.dir and not self.keep:
            shutil.rmtree(self.dir, ignore_errors=True)

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()

    # what the program drew
    def trace_lines(self):
        self.log.flush()
        with open(self.trace_path, errors="replace") as f:
            return f.read().splitlines()

    def drawn_strings(self, lines=None):
        """Every string drawn, from `lines` of the trace (default: the whole trace now)."""
        return parse_gdiplus_trace(self.trace_lines() if lines is None else lines)

    def wait_drawn(self, text, timeout=15.0):
        """The last drawing of `text` once one has been traced."""
        def find():
            hits = [d for d in self.drawn_strings() if d.text == text]
            return hits[-1] if hits else None
        return self.wait_until(find, timeout, "%r to be drawn" % text, interval=0.1)

    def screenshot(self, name):
        path = os.path.join(self.dir, name + ".png")
        subprocess.run(["import", "-window", "root", path], check=True, env=dict(os.environ))
        return path

    # windows
    def windows(self):
        """The program's top-level windows, each a dict (see tools/winlist.cpp)."""
        if not self.winlist:
            raise E2EError("no window-listing helper given")
        # The prefix's desktop is shared with every other Wine program of the tree (other
        # tests run at once): only windows of our own copy of the program count.
        ours = "Z:" + os.path.join(self.dir, self.name).replace("/", "\\")
        failed = "it does not answer"
        for attempt in range(3):
            try:
                out = subprocess.run([WINE64, self.winlist, "list", "--exe", ours],
                                     env=wine_env(), capture_output=True, text=True, timeout=20,
                                     stdin=subprocess.DEVNULL)
            except subprocess.TimeoutExpired:
                continue    # a helper started while Wine sets up the desktop can stall
            if out.returncode == 0:
                return [json.loads(line) for line in out.stdout.splitlines() if line.startswith("{")]
            # A helper that did not run has listed nothing: never read that as "no windows".
            failed = "it ended with exit code %d: %s" % (out.returncode, out.stderr.strip()[-500:])
        raise E2EError("the window-listing helper failed (%s); %s" % (failed, self.state()))

    def x_windows(self, title, display=None, ours=False):
        """X windows with exactly this title (no Wine process needed), as the X server of
        `display` (default: the environment's) lists them; `ours`: only those of this program
        (by the process that each window names as its own)."""
        env = dict(os.environ, **({"DISPLAY": display} if display else {}))
        name = ["--name", "^%s$" % re.escape(title)]
        if not ours:
            return subprocess.run(["xdotool", "search"] + name, capture_output=True, text=True, env=env).stdout.split()
        # A 32-bit program started with the 64-bit loader runs in a process of its own (the one
        # started waits in start.exe): every process started from the program's folder counts.
        found = []
        for pid in sorted({self.proc.pid} | set(self.leftovers())):
            found += subprocess.run(["xdotool", "search", "--all", "--pid", str(pid)] + name, capture_output=True,
                                    text=True, env=env).stdout.split()
        return found

    def wait_window(self, title, timeout=30.0, visible=True):
        if visible:
            # The X server sees the window first; the helper only runs once Wine is settled.
            def on_display():
                if not self.running():
                    raise E2EError("the program ended before %r showed; %s" % (title, self.state()))
                return self.x_windows(title)
            self.wait_until(on_display, timeout, "window %r on the display" % title, interval=0.1)

        def find():
            for w in self.windows():
                if w["text"] == title and (w["visible"] or not visible):
                    return w
            if not self.running():
                raise E2EError("the program ended before %r showed; %s" % (title, self.state()))
            return None
        return self.wait_until(find, timeout, "window %r" % title)

    def wait_until(self, find, timeout, what, interval=0.2):
        """wait_for whose time-out names the program's state."""
        try:
            return wait_for(find, timeout, interval=interval, what=what)
        except E2ETimeout as e:
            raise E2ETimeout("%s; %s" % (e, self.state())) from None

    def wait_no_window(self, title, timeout=15.0):
        return wait_for(lambda: not any(w["text"] == title for w in self.windows()), timeout,
                        interval=0.2, what="window %r to close" % title)

    def post(self, hwnd, message, wparam=0, lparam=0):
        failed = ""
        for attempt in range(3):
            out = subprocess.run([WINE64, self.winlist, "post", str(hwnd), str(message), str(wparam), str(lparam)],
                                 env=wine_env(), capture_output=True, text=True, timeout=60,
                                 stdin=subprocess.DEVNULL)
            if out.returncode == 0:
                return
            failed = "exit code %d: %s" % (out.returncode, out.stderr.strip()[-500:])
        raise E2EError("posting 0x%X to %s failed (%s); %s" % (message, hwnd, failed, self.state()))

    # input through the X server
    @staticmethod
    def xdo(*args):
        subprocess.run(["xdotool"] + [str(a) for a in args], check=True, env=dict(os.environ))

    def mouse_location(self):
        out = subprocess.run(["xdotool", "getmouselocation", "--shell"], capture_output=True,
                             text=True, check=True, env=dict(os.environ)).stdout
        fields = dict(line.split("=", 1) for line in out.split())
        return int(fields["X"]), int(fields["Y"])

    def move_mouse(self, x, y):
        # --sync waits for the pointer to move: never when it is already there
        if self.mouse_location() != (x, y):
            self.xdo("mousemove", "--sync", x, y)

    def click(self, x, y, button=1):
        self.move_mouse(x, y)
        self.xdo("click", button)

    def double_click(self, x, y, button=1):
        # the second press well within the double-click time
        self.move_mouse(x, y)
        self.xdo("click", "--repeat", 2, "--delay", 80, button)

    def key(self, *keys):
        self.xdo("key", "--delay", 50, *keys)

    def drag(self, x0, y0, x1, y1, steps=10):
        self.move_mouse(x0, y0)
        self.xdo("mousedown", 1)
        for i in range(1, steps + 1):
            self.move_mouse(x0 + (x1 - x0) * i // steps, y0 + (y1 - y0) * i // steps)
        self.xdo("mouseup", 1)


WM_COMMAND = 0x0111
IDOK = 1
PAGE_BAR_COMMANDS = {1007, 1008, 1009, 1010, 1011, 1012, 1013, 1014, 1026, 2000}


class QorvProgram(Program):
    """The monitoring program, started and driven through its main window: input in window
    coordinates, its message boxes, its page bar and what it drew."""
    TITLE = "Qorv V1.33"

    def __init__(self, exe, winlist, **kw):
        super().__init__(exe, winlist=winlist, trace=True, **kw)

    def start(self):
        super().start()
        try:
            self.main = self.wait_window(self.TITLE)
        except E2EError:
            # Now and then Wine ends a process before any of its code ran: exit code 0 and not
            # one line in its log, not even GDI+ starting up. That is the platform failing, not
            # the program: once more. Anything else is the program's own failure.
            if self.proc.poll() != 0 or self.trace_lines():
                raise
            print("QorvPlus.exe ended before running any of its code; started once more", file=sys.stderr)
            self.stop()
            super().start()
            self.main = self.wait_window(self.TITLE)
        return self

    # input, in window coordinates
    def click_at(self, point):
        w = self.main_window()
        self.click(w["x"] + point[0], w["y"] + point[1])

    def double_click_at(self, point):
        w = self.main_window()
        self.double_click(w["x"] + point[0], w["y"] + point[1])

    def type_into(self, point, text):
        self.click_at(point)
        if text:
            self.xdo("type", "--delay", 40, text)

    def wait_focus(self, control_id, cls="Edit", timeout=30):
        """The visible child `control_id` of class `cls` of the main window, once it has the
        keyboard focus: a click reaches the program some time after xdotool sent it, and keys
        sent before then go to the control that had the focus."""
        def focused():
            main = self.main_window()
            for c in main["children"]:
                if (c["id"] == control_id and c["class"].lower() == cls.lower() and c["visible"]
                        and c["hwnd"] == main["focus"]):
                    return c
            return None
        return self.wait_until(focused, timeout, "control %d to have the keyboard focus" % control_id)

    def main_window(self):
        windows = self.windows()
        mains = [w for w in windows if w["text"] == self.TITLE]
        if len(mains) != 1:
            seen = [(w["class"], w["text"], w["visible"]) for w in windows]
            raise E2EError("expected one main window, got %r (the program's windows: %r); %s"
                           % (mains, seen, self.state()))
        return mains[0]

    def child(self, control_id, parent_text=None):
        title = parent_text or self.TITLE
        windows = self.windows()
        parents = [w for w in windows if w["text"] == title]
        if not parents:
            raise E2EError("no window %r (the program's windows: %r); %s"
                           % (title, [(w["class"], w["text"]) for w in windows], self.state()))
        return [c for c in parents[0]["children"] if c["id"] == control_id]

    def message_box(self, timeout=30):
        def find():
            for w in self.windows():
                if w["class"] == "#32770" and w["text"] == "Qorv" and w["visible"]:
                    return w
            return None
        return self.wait_until(find, timeout, "a message box", interval=0.3)

    def answer_box(self, timeout=30):
        """The text of the message box now showing; presses OK."""
        box = self.message_box(timeout)
        texts = [c["text"] for c in box["children"] if c["class"].lower() == "static" and c["text"]]
        ok = [c for c in box["children"] if c["id"] == IDOK]
        self.post(int(box["hwnd"], 16), WM_COMMAND, IDOK, int(ok[0]["hwnd"], 16) if ok else 0)
        wait_for(lambda: not any(w["class"] == "#32770" and w["text"] == "Qorv" and w["visible"]
                                 for w in self.windows()), 20, interval=0.3, what="the box to close")
        return texts[-1] if texts else ""

    def bar_buttons(self):
        """The main window and {caption: child} of its page-bar buttons."""
        main = self.main_window()
        return main, {c["text"]: c for c in main["children"]
                      if c["id"] in PAGE_BAR_COMMANDS and c["parent"] == main["hwnd"]}

    def show_page(self, caption):
        """Clicks the page bar's button for `caption`."""
        b = self.bar_buttons()[1][caption]
        self.click(b["x"] + b["w"] // 2, b["y"] + b["h"] // 2)

    # the views: the login view or the page shown, each a dialog child of the main window
    @staticmethod
    def views(main):
        """The visible dialog children of the main window: the login view or the page shown."""
        return [c for c in main["children"]
                if c["parent"] == main["hwnd"] and c["class"] == "#32770" and c["visible"]]

    def shown_view(self, main):
        views = self.views(main)
        if len(views) != 1:
            raise E2EError("expected one view shown, got %r; %s" % (views, self.state()))
        return views[0]

    @staticmethod
    def descendants(main, parent):
        """The visible windows inside `parent` (a child of the main window), at any depth."""
        below, found = {parent["hwnd"]}, []
        for c in main["children"]:   # parents come before their children
            if c["parent"] in below:
                below.add(c["hwnd"])
                if c["visible"]:
                    found.append(c)
        return found

    def free_point(self, avoid=None):
        """Main-window coordinates of a point of the shown view that no control covers (nearest
        to the view's centre), away from the rectangle `avoid` (left, top, right, bottom)."""
        def inside(point, rect, margin):
            x, y = point
            return rect[0] - margin <= x < rect[2] + margin and rect[1] - margin <= y < rect[3] + margin
        main = self.main_window()
        view = self.shown_view(main)
        covered = [(c["x"] - main["x"], c["y"] - main["y"], c["x"] - main["x"] + c["w"], c["y"] - main["y"] + c["h"])
                   for c in self.descendants(main, view)]
        left, top = view["x"] - main["x"], view["y"] - main["y"]
        centre = (left + view["w"] // 2, top + view["h"] // 2)
        candidates = [(x, y) for x in range(left + 10, left + view["w"] - 10, 8)
                      for y in range(top + 10, top + view["h"] - 10, 8)
                      if not any(inside((x, y), r, 4) for r in covered)
                      and not (avoid and inside((x, y), avoid, 4))]
        if not candidates:
            raise E2EError("no free point on the view %r" % view)
        return min(candidates, key=lambda p: (p[0] - centre[0]) ** 2 + (p[1] - centre[1]) ** 2)

    def press(self, point):
        """A left press and release at `point` (main-window coordinates), no motion between."""
        w = self.main_window()
        self.move_mouse(w["x"] + point[0], w["y"] + point[1])
        self.xdo("mousedown", 1)
        self.xdo("mouseup", 1)

    def show_view(self, caption, before):
        """Clicks a page-bar button; returns the page shown, once it is another view than the
        one whose handle is `before`. Input is handled in order: what came before the click
        has been handled too."""
        self.show_page(caption)

        def shown():
            views = self.views(self.main_window())
            return views[0] if len(views) == 1 and views[0]["hwnd"] != before else None
        return self.wait_until(shown, 30, "the %s page shown" % caption)

    # what it drew
    def drawn(self, text):
        return [d for d in self.drawn_strings() if d.text == text]

    def wait_drawn_at(self, text, x, y, timeout=30):
        return self.wait_until(lambda: [d for d in self.drawn(text) if (d.x, d.y) == (x, y)], timeout,
                               "%r drawn at (%d,%d)" % (text, x, y), interval=0.1)[-1]

    FRAME_SIZE = (567, 500)

    def frames(self):
        """The strings on the frame after each finished composition pass, oldest first."""
        return [f.strings for f in self.composed()]

    def composed(self):
        """The Frame after each finished composition pass, oldest first. A pass composes the
        whole frame or a part of the one before it (its first clip, set after the mark that
        begins the pass; a flush ends it): what it draws with its top-left inside that part
        replaces what was there, the rest stays."""
        frames, strings, pictures, current = [], [], [], None
        # The strings as drawn_strings() gives them (a test may add to them), in trace order, of
        # one reading of the trace: the program goes on writing it.
        lines = self.trace_lines()
        given = iter(self.drawn_strings(lines))
        for e in parse_gdiplus_events(lines):
            if isinstance(e, DrawnString):
                e = next(given, e)
            if isinstance(e, (DrawnString, DrawnPicture)):
                if current and e.graphics == current[0]:
                    current[2].append(e)
            elif e[0] == "pass":
                current = (e[1], e[2], [])
            elif e[0] == "flush" and current and e[1] == current[0]:
                x, y, w, h = current[1]
                drawn_s = [d for d in current[2] if isinstance(d, DrawnString)]
                drawn_p = [d for d in current[2] if isinstance(d, DrawnPicture)]
                if x <= 0 and y <= 0 and x + w >= self.FRAME_SIZE[0] and y + h >= self.FRAME_SIZE[1]:
                    strings, pictures = drawn_s, drawn_p
                else:
                    def inside(d):
                        return x <= d.x < x + w and y <= d.y < y + h
                    strings = [d for d in strings if not inside(d)] + [d for d in drawn_s if inside(d)]
                    pictures = [d for d in pictures if not inside(d)] + [d for d in drawn_p if inside(d)]
                frames.append(Frame(strings, pictures))
                current = None
        return frames

    def wait_frame(self, predicate, timeout=30, after=0, what="a frame"):
        """The first pass from index `after` on for which predicate(frame) is true."""
        def find():
            frames = self.frames()
            for frame in frames[after:]:
                if predicate(frame):
                    return frame
            return None
        return self.wait_until(find, timeout, what, interval=0.3)

    # what the screen shows
    def window_shot(self, name):
        """A screenshot of the main window alone (a PIL image, RGB), in window coordinates."""
        from PIL import Image
        w = self.main_window()
        screen = Image.open(self.screenshot(name)).convert("RGB")
        return screen.crop((w["x"], w["y"], w["x"] + self.FRAME_SIZE[0], w["y"] + self.FRAME_SIZE[1]))

    def wait_shot(self, name, predicate, timeout=30, what="a screenshot"):
        """The first window_shot for which predicate(image) is true: a frame reaches the screen
        a little after its pass shows in the trace."""
        def shot():
            image = self.window_shot(name)
            return image if predicate(image) else None
        return self.wait_until(shot, timeout, what, interval=0.5)

    @staticmethod
    def status_of(frame):
        """The title-bar status text that a pass drew."""
        texts = [d.text for d in frame if (d.x, d.y) == (140, 4)]
        return texts[-1] if texts else None

    # the SETUP page's "Save" and "Load": every page writes or reads its settings in Set.ini
    SAVE_BUTTON = (427, 218)    # centre of (326,183)-(529,254)
    LOAD_BUTTON = (427, 309)    # centre of (326,274)-(529,345)
    FREE_POINT = (60, 420)      # a point of the SETUP page without a control
    BAR_HOVER = 0xFF23899F      # a bar caption under the mouse

    def save_settings(self):
        """Shows the SETUP page and clicks "Save"; returns once every page has saved (the
        SETUP page's "Value" is written), leaving the SETUP page shown."""
        self._click_setup_button(self.SAVE_BUTTON)
        if "Value" not in self.ini_section("SETUP"):
            raise E2EError("Save wrote no SETUP Value")

    def load_settings(self):
        """Shows the SETUP page and clicks "Load"; returns once every page has loaded and a
        frame was composed after it, leaving the SETUP page shown."""
        self._click_setup_button(self.LOAD_BUTTON)

    def ini_section(self, section):
        """{key: value} of a section of the program's Set.ini (empty when missing)."""
        path = os.path.join(self.dir, "Set.ini")
        values, current = {}, None
        if os.path.exists(path):
            with open(path, errors="replace") as f:
                for line in f.read().splitlines():
                    m = re.match(r"^\[(.*)\]$", line.strip())
                    if m:
                        current = m.group(1)
                    elif current == section and "=" in line:
                        key, value = line.split("=", 1)
                        values[key.strip()] = value.strip()
        return values

    def _click_setup_button(self, point):
        # Input is handled in order: a frame that shows the "Event" bar button hovered, asked
        # for by a move after the click, proves the click handled. Until then the button must
        # not look hovered in any new frame: the mouse waits off every control first.
        def event_colour(frame):
            colours = [d.color for d in frame if d.text == "Event" and d.y == 71]
            return colours[-1] if colours else None

        def last_frame_plain():
            frames = self.frames()
            return bool(frames) and event_colour(frames[-1]) == 0xFFFFFFFF
        self.show_page("SETUP")
        self._rest_mouse()
        wait_for(last_frame_plain, 30, interval=0.3, what="the Event bar button not hovered")
        bar = self.bar_buttons()[1]["Event"]
        before = len(self.frames())
        self.click_at(point)
        self.move_mouse(bar["x"] + bar["w"] // 2, bar["y"] + bar["h"] // 2)
        self.wait_frame(lambda f: event_colour(f) == self.BAR_HOVER, after=before,
                        what="a frame after the click")
        hovered = len(self.frames())
        self._rest_mouse()
        self.wait_frame(lambda f: event_colour(f) == 0xFFFFFFFF, after=hovered - 1,
                        what="the Event bar button left again")

    def _rest_mouse(self):
        w = self.main_window()
        self.move_mouse(w["x"] + self.FREE_POINT[0], w["y"] + self.FREE_POINT[1])


def arguments(argv=None):
    """--exe and --winlist for a test script; leaves the rest to unittest."""
    import argparse
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--exe", required=True)
    parser.add_argument("--winlist", required=True)
    args, rest = parser.parse_known_args(argv)
    skip_if_cannot_run(args.exe, args.winlist)
    return args, [sys.argv[0]] + rest


def run_with_service(module):
    """The main program of a test script that drives the monitoring program against a private
    simulator service: sets the script's ARGS and SERVICE, runs its tests, exits 0 or 1."""
    import unittest
    module.ARGS, argv = arguments()
    try:
        module.SERVICE = SimService()
    except E2EError as e:
        print(e, file=sys.stderr)
        sys.exit(1)
    try:
        program = unittest.main(module=module, argv=argv, verbosity=2, exit=False)
        ok = program.result.wasSuccessful()
    except E2EError as e:
        print(e, file=sys.stderr)
        ok = False
    finally:
        module.SERVICE.stop()
    sys.exit(0 if ok else 1)


def openssl_encrypt(key_text, password):
    """The stored form of `password` under `key_text`, computed with the openssl command line."""
    key = key_text.encode()[:16].ljust(16, b"\0")
    plain = password.encode()
    plain += b"\0" * ((-len(plain)) % 16)
    out = subprocess.run(["openssl", "enc", "-aes-128-cbc", "-nopad", "-K", key.hex(), "-iv", "00" * 16],
                         input=plain, capture_output=True, check=True)
    return binascii.hexlify(out.stdout).decode(), len(out.stdout)


def pixels_near(image, rect, colour, tolerance=40):
    """The points of a PIL image inside rect (left, top, right, bottom) whose colour lies within
    `tolerance` of `colour` (0xRRGGBB; an ARGB alpha is ignored) in every channel."""
    want = ((colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF)
    left, top, right, bottom = rect
    return [(x, y) for y in range(top, bottom) for x in range(left, right)
            if all(abs(a - b) <= tolerance for a, b in zip(image.getpixel((x, y)), want))]


def drawn_at(frame, text, x=None, y=None):
    """The last drawing of `text` in a frame, at (x, y) when given; None when there is none."""
    hits = [d for d in frame if d.text == text and (x is None or d.x == x) and (y is None or d.y == y)]
    return hits[-1] if hits else None


def edit_texts(frame, row, left):
    """What a sensor page's limit edit of `row` drew (the edits stand at x 279 and 371,
    y 187 + 51 row, in 18-pixel text)."""
    top = 187 + 51 * row
    return [d.text for d in frame if left <= d.x < left + 81 and top <= d.y < top + 26 and d.size == 18]


class SimConnection:
    """One open control connection to the simulator service, for many commands in a row (a
    benchmark that changes the board ten times a second); the service of QORV_SIM_PORT."""

    def __init__(self, port=None, timeout=30):
        port = int(port or os.environ["QORV_SIM_PORT"])
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=timeout)
        self.answers = self.sock.makefile("rb")

    def cmd(self, line):
        self.sock.sendall((line + "\n").encode())
        lines = []
        while True:
            raw = self.answers.readline()
            if not raw:
                raise E2EError("the simulator service closed the connection at %r" % line)
            text = raw.decode(errors="replace").rstrip("\r\n")
            if text == ".":
                break
            lines.append(text[1:] if text.startswith(".") else text)
        answer = "\n".join(lines)
        if answer.startswith("error"):
            raise E2EError("simulator: %r -> %r" % (line, answer))
        return answer

    def close(self):
        self.answers.close()
        self.sock.close()
