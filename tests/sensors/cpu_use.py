"""Benchmark, not a test: the CPU time QorvPlus.exe uses over a minute with the temperature page
shown and polling the demo board through the hosted simulator (automatic local login, no
tracing). Also reports the wineserver's and the simulator service's time over the same minute.

    python3 tests/sensors/cpu_use.py --exe build/x86_64/monitor/QorvPlus.exe \
        --winlist build/x86_64/tools/qorv_winlist.exe [--seconds 60]

Needs the locator DLL registered in the tree's prefix (scripts/register-simulator) and, without
DISPLAY, starts a private virtual display."""
import argparse
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from qorv_e2e import Program, SimService, skip_if_cannot_run, wait_for  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    """User plus system time of one process, in seconds."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def pids(pattern):
    out = subprocess.run(["pgrep", "-f", pattern], capture_output=True, text=True)
    return [int(p) for p in out.stdout.split()]


def total(pid_list):
    seconds = 0.0
    for pid in pid_list:
        try:
            seconds += cpu_seconds(pid)
        except OSError:
            pass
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

        program = [p for p in prog.leftovers() if "QorvPlus.exe" in open("/proc/%d/cmdline" % p).read()]
        server, simulator = pids("wineserver"), pids("QorvSimService")
        before = (total(program), total(server), total(simulator), polls(), time.monotonic())
        time.sleep(args.seconds)
        after = (total(program), total(server), total(simulator), polls(), time.monotonic())

        wall = after[4] - before[4]
        used = [a - b for a, b in zip(after[:3], before[:3])]
        print("temperature page shown and polling, %.1f s wall, %d GetValue calls" % (wall, after[3] - before[3]))
        print("QorvPlus.exe   %.3f s CPU (%.2f%% of one core)" % (used[0], 100 * used[0] / wall))
        print("wineserver     %.3f s CPU (%.2f%%)" % (used[1], 100 * used[1] / wall))
        print("simulator      %.3f s CPU (%.2f%%)" % (used[2], 100 * used[2] / wall))
    finally:
        prog.stop()
        service.stop()


if __name__ == "__main__":
    main()
