"""The temperature and fan pages draw their names, values, headers and limits where the pages'
layout puts them: runs the page tests' trace frames with Wine's GDI+ trace and reads it."""
import argparse
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from qorv_e2e import E2EError, Program, skip_if_cannot_run  # noqa: E402

TEXT = 0xFF009FB9
RED = 0xFFFF0000


_RE_IMAGE = re.compile(r"GdipDrawImageRectRect \(\w+, \w+, (-?[\d.]+), (-?[\d.]+), ([\d.]+), ([\d.]+),")


def drawn_frames(exe, test):
    """The strings and the picture rectangles (x, y, width, height) that the frame drew."""
    os.environ["GTEST_FILTER"] = "SensorPagesTest." + test
    prog = Program(exe, trace=True, name=os.path.basename(exe))
    try:
        prog.start()
        code = prog.wait_exit(120)
        if code != 0:
            raise E2EError("%s ended with %d:\n%s" % (test, code, "\n".join(prog.trace_lines()[-30:])))
        images = {tuple(int(float(v)) for v in m.groups())
                  for m in map(_RE_IMAGE.search, prog.trace_lines()) if m}
        return prog.drawn_strings(), images
    finally:
        prog.stop()


def find(drawn, text):
    hits = [d for d in drawn if d.text == text]
    if not hits:
        raise E2EError("%r was not drawn; drawn: %r" % (text, sorted({d.text for d in drawn})))
    return hits


def expect_at(drawn, text, rect, size, colour=TEXT):
    for d in find(drawn, text):
        if (d.x, d.y, d.w, d.h) == rect and d.size == size and d.bold and d.family == "Arial" \
                and d.color == colour:
            return drawn.index(d)
    raise E2EError("%r not drawn at %r, %g px bold, 0x%08X: %r" % (text, rect, size, colour, find(drawn, text)))


def expect_inside(drawn, text, left, top, right, bottom):
    for d in find(drawn, text):
        if left <= d.x < right and top <= d.y < bottom:
            return
    raise E2EError("%r not drawn inside (%d,%d)-(%d,%d): %r" % (text, left, top, right, bottom, find(drawn, text)))


def expect_images(images, rects):
    missing = [r for r in rects if r not in images]
    if missing:
        raise E2EError("pictures not drawn at %r; drawn at %r" % (missing, sorted(images)))


def check_temperature(frame):
    drawn, images = frame
    rows = [("CPU Temperature", "45", TEXT), ("System Temperature", "38", TEXT),
            ("Chipset Temperature", "97", RED), ("Ambient Temperature", "-6", TEXT)]
    first_row = None
    for i, (name, value, colour) in enumerate(rows):
        y = 188.0 + 52 * i
        at = expect_at(drawn, name, (100.0, y, 105.0, 20.0), 18, colour)
        expect_at(drawn, value, (210.0, y, 105.0, 20.0), 18, colour)
        first_row = at if first_row is None else first_row
    headers = ["Value(C)", "High Limit", "Low Limit", "Alert"]
    first_header = min(expect_at(drawn, h, (202.0 + 90 * k, 145.0, 0.0, 0.0), 12) for k, h in enumerate(headers))
    if first_header < first_row:
        raise E2EError("the temperature page draws its rows before its column headers")
    # Limit edits of row 0 and row 3 (x 279 and 371 in the main window, y 187 + 51 i).
    expect_inside(drawn, "90", 279, 187, 360, 213)
    expect_inside(drawn, "0", 371, 187, 452, 213)
    expect_inside(drawn, "246", 371, 340, 452, 366)
    expect_at(drawn, "Temperature", (87.0, 115.0, 0.0, 0.0), 25)
    # Separators at a pitch of 50, icons at 51: the processor icon for "CPU...", the sensor
    # icon for the others; the page icon beside the title.
    expect_images(images, [(51, 170 + 50 * i, 464, 8) for i in range(4)])
    expect_images(images, [(45, 188, 50, 22)] + [(41, 182 + 51 * i, 57, 26) for i in (1, 2, 3)])
    expect_images(images, [(42, 115, 42, 28)])


def check_fan(frame):
    drawn, images = frame
    first_header = expect_at(drawn, "Value(RPM)", (202.0, 145.0, 0.0, 0.0), 12)
    row = expect_at(drawn, "CPU Fan", (100.0, 188.0, 100.0, 20.0), 18)
    expect_at(drawn, "2400", (210.0, 188.0, 100.0, 20.0), 18)
    expect_at(drawn, "System Fan", (100.0, 240.0, 100.0, 20.0), 18)
    expect_at(drawn, "1800", (210.0, 240.0, 100.0, 20.0), 18)
    if row < first_header:
        raise E2EError("the fan page draws its column headers after its rows")
    expect_inside(drawn, "6000", 279, 187, 360, 213)
    expect_inside(drawn, "600", 371, 238, 452, 264)
    expect_images(images, [(51, 170, 464, 8), (51, 220, 464, 8), (58, 177, 28, 39), (58, 228, 28, 39),
                           (42, 115, 31, 31)])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    args = parser.parse_args()
    skip_if_cannot_run(args.exe)
    temperature = drawn_frames(args.exe, "TraceTemperatureFrame")
    check_temperature(temperature)
    fan = drawn_frames(args.exe, "TraceFanFrame")
    check_fan(fan)
    print("pages drawn as laid out: %d and %d strings, %d and %d picture places"
          % (len(temperature[0]), len(fan[0]), len(temperature[1]), len(fan[1])))


if __name__ == "__main__":
    main()
