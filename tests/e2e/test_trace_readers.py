"""The readers of Wine's GDI+ trace find the composition passes by their mark: a clip that a
drawing sets within a pass (a boxed text cut at its box) neither begins a pass nor splits one,
and a clip without the mark begins none. Small traces, no program."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from qorv_e2e import PASS_MARK, QorvProgram  # noqa: E402

PASS = "0000000000487BD0"    # the graphics of the passes
OTHER = "00000000005870E0"   # another graphics (a test bed's, the carets')
PICTURE = "0000000000372380"


def line(text):
    return "0024:trace:gdiplus:" + text


def mark(g=PASS):
    return line("%s%s, 1.00)" % (PASS_MARK, g))


def clip(x, y, w, h, mode=0, g=PASS):
    return line("GdipSetClipRect (%s, %.2f, %.2f, %.2f, %.2f, %d)" % (g, x, y, w, h, mode))


def restore(g=PASS):
    return line("GdipSetClipRegion (%s, 0000000000487ED0, 0)" % g)


def text(t, x, y, g=PASS):
    return line('GdipDrawString (%s, L"%s", -1, 0000000000587550, (%.2f,%.2f,105.00,20.00), '
                '0000000000587680, 00000000005873B0)' % (g, t, x, y))


def cut_text(t, x, y, g=PASS):
    """A boxed text as the program draws it: the clip of its box, the text, the clip back."""
    return [clip(x, y, 105, 20, g=g), text(t, x, y, g), restore(g)]


def picture(x, y, g=PASS):
    return [line("GdipDrawImagePointsRect (%s, %s, 000000000021EAA0, 3, 0.000000, 0.000000, 24.000000, "
                 "24.000000, 2, 0000000000000000, 0000000000000000, 0000000000000000)" % (g, PICTURE)),
            line("GdipDrawImagePointsRect (%.2f,%.2f) (%.2f,%.2f) (%.2f,%.2f)" % (x, y, x + 24, y, x, y + 24))]


def flush(g=PASS):
    return line("GdipFlush (%s,1)" % g)


def whole():
    return [mark(), clip(0, 0, 567, 500)]


# what -> the trace, the frames it shows (texts and picture places)
CASES = [
    ("a whole pass", whole() + [text("Temperature", 87, 115)] + picture(486, 289) + [flush()],
     [(["Temperature"], [(486, 289)])]),
    ("boxed texts cut within a pass, with a picture between them",
     whole() + cut_text("CPU Temperature", 100, 188) + picture(486, 289) + cut_text("45", 210, 188)
     + [text("Temperature", 87, 115), flush()],
     [(["CPU Temperature", "45", "Temperature"], [(486, 289)])]),
    ("a pass of a part keeps the rest of the frame before it",
     whole() + cut_text("CPU Temperature", 100, 188) + cut_text("45", 210, 188) + [flush()]
     + [mark(), clip(210, 188, 105, 20)] + cut_text("46", 210, 188) + [flush()],
     [(["CPU Temperature", "45"], []), (["CPU Temperature", "46"], [])]),
    ("a clip and drawings of another graphics within a pass",
     [mark(), clip(0, 0, 40, 40, g=OTHER), clip(0, 0, 567, 500), text("Temperature", 87, 115, g=OTHER)]
     + cut_text("45", 210, 188) + [flush(OTHER), flush()],
     [(["45"], [])]),
    ("a clip without the mark begins no pass",
     [clip(0, 0, 567, 500)] + cut_text("45", 210, 188) + [flush()],
     []),
]


class TraceReadersTest(unittest.TestCase):
    def test_passes_begin_at_their_mark(self):
        for what, trace, expected in CASES:
            with self.subTest(what):
                prog = QorvProgram.__new__(QorvProgram)   # no program: the trace is given
                prog.trace_lines = lambda trace=trace: trace
                frames = [([d.text for d in f.strings], [(p.x, p.y) for p in f.pictures])
                          for f in prog.composed()]
                self.assertEqual(expected, frames)

    def test_a_trace_growing_meanwhile_is_read_once(self):
        # The program writes on while the frames are read: what a test adds to the strings
        # (drawn_strings) is of the very lines the frames come from.
        trace = whole() + [text("Temperature", 87, 115), flush()]
        grown = [0]

        class Growing(QorvProgram):
            def trace_lines(self):
                grown[0] += 1
                return trace + (whole() + [text("45", 210, 188), flush()]) * (grown[0] - 1)

            def drawn_strings(self, lines=None):
                drawn = super().drawn_strings(lines)
                for d in drawn:
                    d.seen = True
                return drawn

        prog = Growing.__new__(Growing)
        frames = prog.composed()
        self.assertTrue(all(getattr(d, "seen", False) for f in frames for d in f.strings),
                        [[(d.text, getattr(d, "seen", False)) for d in f.strings] for f in frames])


if __name__ == "__main__":
    unittest.main()
