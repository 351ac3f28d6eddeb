"""Benchmark, not a test: the CPU time QorvPlus.exe uses over a minute with the temperature page
shown and polling the demo board through the hosted simulator (automatic local login, no
tracing). Also reports the wineserver's and the simulator service's time over the same minute.

    python3 tests/sensors/cpu_use.py --exe build/x86_64/monitor/QorvPlus.exe \
        --winlist build/x86_64/tools/qorv_winlist.exe [--seconds 60]

Needs the locator DLL registered in the tree's prefix (scripts/register-simulator) and, without
DISPLAY, starts a private virtual display. Fails (exit 1) when it cannot find or measure one of
the three processes: it never reports a time it did not measure."""
import argparse
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from qorv_e2e import E2EError, Program, SimService, skip_if_cannot_run, wine_env, wait_for  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    """User plus system time of one process, in seconds."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def processes():
    """{pid: command line} of every process."""
    found = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/cmdline" % entry, "rb") as f:
                    found[int(entry)] = f.read().replace(b"\0", b" ").decode(errors="replace")
            except OSError:
                pass
    return found


def our_wineserver():
    """The wineserver of this tree's prefix (other prefixes have their own): it works in
    a folder named after the prefix's device and inode."""
    st = os.stat(wine_env()["WINEPREFIX"])
    name = "server-%x-%x" % (st.st_dev, st.st_ino)
    found = []
    for pid, command in processes().items():
        if "wineserver" in command:
            try:
                if os.path.basename(os.readlink("/proc/%d/cwd" % pid)) == name:
                    found.append(pid)
            except OSError:
                pass
    return found


def our_simulator(port):
    """The simulator service that listens on our port."""
    return [pid for pid, command in processes().items()
            if "QorvSimService" in command and ("--port %d " % port) in command + " "]


def find(what, pid_list):
    if not pid_list:
        raise E2EError("cpu_use: %s not found" % what)
    return pid_list


def total(pid_list, what):
    """Their CPU seconds; a process that ended meanwhile makes the measurement void."""
    seconds = 0.0
    for pid in pid_list:
        try:
            seconds += cpu_seconds(pid)
        except OSError:
            raise E2EError("cpu_use: %s (pid %d) ended during the measurement" % (what, pid))
    return seconds


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--winlist", required=True)
    parser.add_argument("--seconds", type=float, default=60)
    args = parser.parse_args()
    skip_if_cannot_run(args.exe)

    service = SimService()
    prog = Program(args.exe, winlist=args.winlist, ini="[SETUP]\nValue=1\n")
    try:
        prog.start()
        prog.wait_window("Qorv V1.33")

        def polls():
            return int(service.cmd("journal count step=execmethod target=GetValue"))
        # Logged in and polling: the temperature page's worker reads its four sensors each tick.
        wait_for(lambda: polls() >= 12, 60, interval=1, what="the first polls")
        time.sleep(6)   # past the start-up and the first frames

        # The 32-bit program shows its command line in the Windows form (Z:\tmp\...\QorvPlus.exe).
        mine = processes()
        program = find("QorvPlus.exe", [p for p in prog.leftovers() if "QorvPlus.exe" in mine.get(p, "")])
        server = find("the wineserver of %s" % wine_env()["WINEPREFIX"], our_wineserver())
        simulator = find("the simulator service on port %d" % service.port, our_simulator(service.port))
        names = ("QorvPlus.exe", "the wineserver", "the simulator service")
        groups = (program, server, simulator)
        before = [total(g, n) for g, n in zip(groups, names)] + [polls(), time.monotonic()]
        time.sleep(args.seconds)
        after = [total(g, n) for g, n in zip(groups, names)] + [polls(), time.monotonic()]

        wall = after[4] - before[4]
        used = [a - b for a, b in zip(after[:3], before[:3])]
        if after[3] <= before[3]:
            raise E2EError("cpu_use: the temperature page did not poll during the measurement")
        if used[0] <= 0:
            # A polling program always uses some time: none read means nothing was measured.
            raise E2EError("cpu_use: no CPU time read for QorvPlus.exe (pids %r)" % program)
        print("temperature page shown and polling, %.1f s wall, %d GetValue calls" % (wall, after[3] - before[3]))
        print("QorvPlus.exe   %.3f s CPU (%.2f%% of one core)" % (used[0], 100 * used[0] / wall))
        print("wineserver     %.3f s CPU (%.2f%%)" % (used[1], 100 * used[1] / wall))
        print("simulator      %.3f s CPU (%.2f%%)" % (used[2], 100 * used[2] / wall))
    finally:
        prog.stop()
        service.stop()


if __name__ == "__main__":
    try:
        main()
    except E2EError as e:
        print(e, file=sys.stderr)
        sys.exit(1)
