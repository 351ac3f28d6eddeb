"""Benchmark, not a test: the CPU time QorvPlus.exe uses over a minute with one page shown and
polling the demo board through the hosted simulator (automatic local login, no tracing). Also
reports the time of this tree's wineserver and of the simulator service over the same minute.

    python3 tests/sensors/cpu_use.py --exe build/x86_64/monitor/QorvPlus.exe \
        --winlist build/x86_64/tools/qorv_winlist.exe [--page TEMP|DIO] [--seconds 60] \
        [--toggle-ms 100] [--compose-seconds 10]

--page: the page shown (its bar caption); TEMP by default.
--toggle-ms: input line 1 of the board toggles at this period meanwhile (`board dio inputs=`).
--compose-seconds: instead of the CPU time, count the composition passes over that time, read
  from Wine's GDI+ trace (the tracing itself costs time, so no CPU figure is taken then).
--board: a simulator command for the board before the program starts (repeatable).

Also a soak: a run ends with an error when the simulator counted calls on released objects
(`--page DIO --toggle-ms 100 --seconds 600`: the DIO page's 50 ms reads for ten minutes while
the other pages poll).

Needs the locator DLL registered in the tree's prefix (scripts/register-simulator) and, without
DISPLAY, starts a private virtual display. Ends with an error, never with a zero, when it
cannot find or measure a process."""
import argparse
import os
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from qorv_e2e import (PASS_MARK, ROOT, E2EError, QorvProgram, SimConnection, SimService,  # noqa: E402
                      skip_if_cannot_run, wait_for, wine_env)

TICKS = os.sysconf("SC_CLK_TCK")

# What shows that a page is up: the read its worker makes, and a control only that page has.
PAGES = {
    "TEMP": {"method": "GetValue", "control": 1015},   # the first sensor's high-limit edit
    "DIO": {"method": "SetDIO", "control": 1515},      # the eighth output line's box
}


def cpu_seconds(pid):
    """User plus system time of one process, in seconds; raises when it cannot be read."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def total(pid_list, what):
    if not pid_list:
        raise E2EError("no %s process to measure" % what)
    try:
        return sum(cpu_seconds(pid) for pid in pid_list)
    except OSError as e:
        raise E2EError("the CPU time of %s cannot be read: %s" % (what, e))


def pids(pattern):
    out = subprocess.run(["pgrep", "-f", pattern], capture_output=True, text=True)
    return [int(p) for p in out.stdout.split()]


def in_prefix(pid_list, prefix):
    """The processes of the list that run in this Wine prefix (other trees run their own)."""
    mine = []
    for pid in pid_list:
        try:
            with open("/proc/%d/environ" % pid, "rb") as f:
                env = f.read().split(b"\0")
        except OSError:
            continue
        if ("WINEPREFIX=" + prefix).encode() in env:
            mine.append(pid)
    return mine


def service_pid(port):
    """The simulator service of this run (scripts/sim-service keeps its pid by port)."""
    path = os.path.join(ROOT, "build", "sim-service", "%d.pid" % port)
    try:
        with open(path) as f:
            pid = int(f.read().split()[0])
    except (OSError, ValueError, IndexError) as e:
        raise E2EError("the simulator service's pid is not in %s: %s" % (path, e))
    # The file names the Wine loader started for it; the service process may be a child.
    return sorted(p for p in {pid} | set(pids("QorvSimService.*--port %d" % port)) if os.path.exists("/proc/%d" % p))


def page_shown(prog, control):
    return any(c["id"] == control and c["visible"] for w in prog.windows() if w["text"] == prog.TITLE
               for c in w["children"])


class Toggler(threading.Thread):
    """Input line 1 of the board high and low in turn, every `period` seconds."""

    def __init__(self, period):
        super().__init__(daemon=True)
        self.period = period
        self.stopped = threading.Event()
        self.changes = 0
        self.error = None

    def run(self):
        connection = SimConnection()
        try:
            deadline = time.monotonic()
            while not self.stopped.is_set():
                connection.cmd("board dio inputs=0x%02X" % (0xA5 ^ (self.changes % 2)))
                self.changes += 1
                deadline += self.period
                self.stopped.wait(max(0.0, deadline - time.monotonic()))
        except Exception as e:   # reported by the main thread
            self.error = e
        finally:
            connection.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--winlist", required=True)
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--page", choices=sorted(PAGES), default="TEMP")
    parser.add_argument("--toggle-ms", type=float, default=0)
    parser.add_argument("--compose-seconds", type=float, default=0)
    parser.add_argument("--board", action="append", default=[],
                        help="a simulator command run before the program starts, e.g. \"board dio absent\"")
    args = parser.parse_args()
    skip_if_cannot_run(args.exe)
    page = PAGES[args.page]

    service = SimService()
    for command in args.board:
        service.cmd(command)
    prog = QorvProgram(args.exe, args.winlist, ini="[SETUP]\nValue=1\n")
    prog.trace = args.compose_seconds > 0
    toggler = None
    try:
        prog.start()

        def reads(method=page["method"]):
            return int(service.cmd("journal count step=execmethod target=%s" % method))
        # Logged in and polling: the temperature page, shown first, reads its four sensors.
        wait_for(lambda: reads("GetValue") >= 4, 60, interval=1, what="the first polls")
        if args.page != "TEMP":
            prog.show_page(args.page)
        wait_for(lambda: page_shown(prog, page["control"]), 30, interval=0.5, what="the %s page" % args.page)
        prog.move_mouse(0, 0)   # no hover over a control
        time.sleep(6)           # past the start-up and the first frames
        if args.toggle_ms > 0:
            toggler = Toggler(args.toggle_ms / 1000.0)
            toggler.start()
            time.sleep(1)
        what = "%s page shown%s" % (args.page, ", input line 1 toggling every %g ms" % args.toggle_ms
                                    if toggler else ", idle board")

        if args.compose_seconds > 0:
            def passes():   # each begins with its mark
                return sum(1 for line in prog.trace_lines() if PASS_MARK in line)
            before = (passes(), reads(), time.monotonic())
            time.sleep(args.compose_seconds)
            after = (passes(), reads(), time.monotonic())
            if not prog.running():
                raise E2EError("the program ended during the count")
            if after[1] == before[1]:
                raise E2EError("no %s reads during the count: the page was not polling" % page["method"])
            print("%s, %.1f s wall, %d %s reads: %d composition passes"
                  % (what, after[2] - before[2], after[1] - before[1], page["method"], after[0] - before[0]))
            return

        program = [p for p in prog.leftovers() if "QorvPlus.exe" in open("/proc/%d/cmdline" % p).read()]
        if len(program) != 1:
            raise E2EError("expected one QorvPlus.exe process, found %r" % program)
        server = in_prefix(pids("wineserver"), wine_env()["WINEPREFIX"])
        simulator = service_pid(service.port)
        names = ("QorvPlus.exe", "wineserver", "the simulator service")
        before = [total(p, n) for p, n in zip((program, server, simulator), names)] + [reads(), time.monotonic()]
        changes = toggler.changes if toggler else 0
        time.sleep(args.seconds)
        after = [total(p, n) for p, n in zip((program, server, simulator), names)] + [reads(), time.monotonic()]
        if not prog.running():
            raise E2EError("the program ended during the measurement")
        if toggler and toggler.error:
            raise E2EError("toggling the input line failed: %s" % toggler.error)

        wall = after[4] - before[4]
        used = [a - b for a, b in zip(after[:3], before[:3])]
        if used[0] <= 0:
            raise E2EError("no CPU time of QorvPlus.exe was measured (process %r)" % program)
        print("%s, %.1f s wall, %d %s reads%s" % (what, wall, after[3] - before[3], page["method"],
              ", %d input changes" % (toggler.changes - changes) if toggler else ""))
        print("QorvPlus.exe   %.3f s CPU (%.2f%% of one core)" % (used[0], 100 * used[0] / wall))
        print("wineserver     %.3f s CPU (%.2f%%)" % (used[1], 100 * used[1] / wall))
        print("simulator      %.3f s CPU (%.2f%%)" % (used[2], 100 * used[2] / wall))
        # A long run doubles as a soak: calls on objects already released end it with an error.
        violations = int(service.cmd("violations"))
        print("calls on released objects: %d" % violations)
        if violations:
            raise E2EError("%d calls on released objects:\n%s"
                           % (violations, service.cmd("journal dump step=violation")))
    finally:
        if toggler:
            toggler.stopped.set()
            toggler.join(5)
        prog.stop()
        service.stop()


if __name__ == "__main__":
    try:
        main()
    except E2EError as e:
        print("cpu_use: %s" % e, file=sys.stderr)
        sys.exit(1)
