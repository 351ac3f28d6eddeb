"""The processor page, end to end: the real QorvPlus.exe under Wine against the hosted board
simulator's demo board. After a local login on a processor whose vendor text ends in "Intel"
the page-bar button CPU exists and the page draws its labels and this machine's processor as
the host reports it (/proc/cpuinfo, the cache folders of /sys; the vendor and brand as the
processor itself answers them) where its layout puts them, read from Wine's GDI+ trace; on
another vendor there is no CPU button. A remote login never has one."""
import ctypes
import mmap
import os
import re
import struct
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from qorv_e2e import (_RE_DRAW, QorvProgram, parse_gdiplus_trace, pe_machine, run_with_service,  # noqa: E402
                      wait_for)
# The remote demo machine and the login view's controls.
from test_login import (IP_EDIT, LOGIN_BUTTON, PASSWORD, PASSWORD_EDIT, REMOTE, REMOTE_BUTTON,  # noqa: E402
                        USER, USER_EDIT)

ARGS = None
SERVICE = None

LABEL = 0xC8009FB9
VALUE = 0xFF1E90FF
HEADER = 0xFF00868B
NEAR, CENTRE, FAR = 0, 1, 2
PAGE = (14, 86)             # the page's place in the main window
SELECTOR_ID = 1600
CPU_COMMAND = 2000

# Every text the page draws, in drawing order: text (or the record field), box, size, colour,
# alignment (horizontal, vertical; None for a text drawn from a point).
LABEL_BOX = (80, 25)
DRAWING = [
    ("Processor", (70, 100, 70, 25), 12, HEADER, (CENTRE, CENTRE)),
    ("Name", (60, 120) + LABEL_BOX, 11, LABEL, (FAR, FAR)),
    ("szName", (140, 125, 150, 25), 11, VALUE, (CENTRE, CENTRE)),
    ("Specification", (60, 145) + LABEL_BOX, 11, LABEL, (FAR, FAR)),
    ("szBrand", (140, 150, 300, 25), 11, VALUE, (CENTRE, CENTRE)),
    ("Family", (60, 185) + LABEL_BOX, 11, LABEL, (FAR, FAR)),
    ("szFamily", (140, 190, 60, 25), 11, VALUE, (CENTRE, CENTRE)),
    ("Model", (200, 185) + LABEL_BOX, 11, LABEL, (FAR, FAR)),
    ("szModel", (280, 190, 60, 25), 11, VALUE, (CENTRE, CENTRE)),
    ("Stepping", (340, 185) + LABEL_BOX, 11, LABEL, (FAR, FAR)),
    ("szStepping", (420, 190, 60, 25), 11, VALUE, (CENTRE, CENTRE)),
    ("Ext. Family", (60, 210) + LABEL_BOX, 11, LABEL, (FAR, FAR)),
    ("szExtFamily", (140, 215, 60, 25), 11, VALUE, (CENTRE, CENTRE)),
    ("Ext. Model", (200, 210) + LABEL_BOX, 11, LABEL, (FAR, FAR)),
    ("szExtModel", (280, 215, 60, 25), 11, VALUE, (CENTRE, CENTRE)),
    ("Instructions", (60, 255) + LABEL_BOX, 11, LABEL, (FAR, FAR)),
    ("szInstructions", (150, 260, 350, 25), 11, VALUE, (NEAR, NEAR)),
    ("Cache", (70, 295, 0, 0), 12, HEADER, None),
    ("L1 Data", (60, 310) + LABEL_BOX, 11, LABEL, (FAR, FAR)),
    ("cache0", (140, 310, 130, 25), 11, VALUE, (FAR, FAR)),
    ("Level2", (240, 310) + LABEL_BOX, 11, LABEL, (FAR, FAR)),
    ("cache2", (320, 310, 130, 25), 11, VALUE, (FAR, FAR)),
    ("L1 Inst.", (60, 335) + LABEL_BOX, 11, LABEL, (FAR, FAR)),
    ("cache1", (140, 335, 130, 25), 11, VALUE, (FAR, FAR)),
    ("Level3", (240, 335) + LABEL_BOX, 11, LABEL, (FAR, FAR)),
    ("cache3", (320, 335, 130, 25), 11, VALUE, (FAR, FAR)),
    ("Selection", (60, 390) + LABEL_BOX, 11, LABEL, (FAR, FAR)),
    ("Cores", (240, 390) + LABEL_BOX, 11, LABEL, (FAR, FAR)),
    ("szCores", (320, 395, 20, 25), 11, VALUE, (CENTRE, CENTRE)),
    ("Threads", (340, 390) + LABEL_BOX, 11, LABEL, (FAR, FAR)),
    ("szThreads", (420, 395, 20, 25), 11, VALUE, (CENTRE, CENTRE)),
    ("Processor #1", (145, 400, 0, 0), 11, VALUE, None),
]
# Pictures stretched over their boxes: the separator (in order) and the selection box.
PICTURES = [(50, 110, 20, 8), (135, 110, 370, 8), (60, 180, 420, 3), (60, 245, 420, 3), (50, 300, 20, 8),
            (110, 300, 400, 8), (60, 380, 460, 3), (140, 395, 110, 25)]

_RE_ALIGN = re.compile(r"GdipSetStringFormat(Line)?Align \((\w+), (\d+)\)")
_RE_FORMAT_GONE = re.compile(r"GdipDeleteStringFormat \((\w+)\)")
_RE_IMAGE = re.compile(r"GdipDrawImageRectRect \(\w+, \w+, (-?[\d.]+), (-?[\d.]+), ([\d.]+), ([\d.]+),")


def host_processor(exe):
    """What Linux reports: the first processor's fields, the cores, the logical processors and
    the first four caches (level, size in KB, ways) in the order the processor lists them. A
    32-bit program sees at most 32 logical processors, a 64-bit one 64."""
    with open("/proc/cpuinfo") as f:
        blocks = [dict((k.strip(), v.strip()) for k, _, v in (line.partition(":") for line in block.splitlines()))
                  for block in f.read().strip().split("\n\n")]
    seen = min(os.sysconf("SC_NPROCESSORS_ONLN"), 32 if pe_machine(exe) == "i386" else 64)
    cores = {(b.get("physical id"), b.get("core id")) for b in blocks[:seen]}
    caches = []
    folder = "/sys/devices/system/cpu/cpu0/cache"
    names = sorted((n for n in os.listdir(folder) if n.startswith("index")), key=lambda n: int(n[5:])) \
        if os.path.isdir(folder) else []
    for name in names[:4]:
        def read(field):
            with open(os.path.join(folder, name, field)) as f:
                return f.read().strip()
        caches.append((int(read("level")), int(read("size").rstrip("K")), int(read("ways_of_associativity"))))
    return blocks[0], len(cores), seen, caches


def cpuid(leaf, subleaf=0):
    """The processor's own answer to CPUID on this x86-64 host: (eax, ebx, ecx, edx)."""
    code = bytes([
        0x53,                          # push rbx
        0x49, 0x89, 0xD0,              # mov r8, rdx      (out)
        0x89, 0xF8,                    # mov eax, edi     (leaf)
        0x89, 0xF1,                    # mov ecx, esi     (subleaf)
        0x0F, 0xA2,                    # cpuid
        0x41, 0x89, 0x00,              # mov [r8], eax
        0x41, 0x89, 0x58, 0x04,        # mov [r8+4], ebx
        0x41, 0x89, 0x48, 0x08,        # mov [r8+8], ecx
        0x41, 0x89, 0x50, 0x0C,        # mov [r8+12], edx
        0x5B,                          # pop rbx
        0xC3])                         # ret
    page = mmap.mmap(-1, mmap.PAGESIZE, prot=mmap.PROT_READ | mmap.PROT_WRITE | mmap.PROT_EXEC)
    page.write(code)
    function = ctypes.CFUNCTYPE(None, ctypes.c_uint32, ctypes.c_uint32, ctypes.POINTER(ctypes.c_uint32 * 4))(
        ctypes.addressof(ctypes.c_char.from_buffer(page)))
    out = (ctypes.c_uint32 * 4)()
    function(leaf, subleaf, ctypes.byref(out))
    return tuple(out)


def processor_answers():
    """The vendor text and the brand string as the processor answers them. The kernel's "model
    name" is no yardstick for the brand: under a hypervisor it can be another text altogether
    (seen: "AMD EPYC" where the virtual processor calls itself otherwise)."""
    _, ebx, ecx, edx = cpuid(0)
    vendor = struct.pack("<III", ebx, edx, ecx).decode("ascii", "replace")
    brand = ""
    if cpuid(0x80000000)[0] >= 0x80000004:
        raw = b"".join(struct.pack("<IIII", *cpuid(leaf)) for leaf in (0x80000002, 0x80000003, 0x80000004))
        brand = raw.split(b"\0")[0].decode("latin-1")
    return vendor, brand


def string_alignments(lines):
    """(horizontal, vertical) alignment of each GdipDrawString of the trace, in order; None
    for a drawing without a string format."""
    formats, out = {}, []
    for line in lines:
        m = _RE_ALIGN.search(line)
        if m:
            formats.setdefault(m.group(2), [NEAR, NEAR])[1 if m.group(1) else 0] = int(m.group(3))
            continue
        m = _RE_FORMAT_GONE.search(line)
        if m:
            formats.pop(m.group(1), None)
            continue
        m = _RE_DRAW.search(line)
        if m:
            fmt = m.group(9)
            out.append(tuple(formats.get(fmt, (NEAR, NEAR))) if int(fmt, 16) else None)
    return out


class CpuProgram(QorvProgram):
    def drawn_strings(self, lines=None):
        lines = self.trace_lines() if lines is None else lines
        drawn = parse_gdiplus_trace(lines)
        for d, align in zip(drawn, string_alignments(lines)):
            d.align = align
        return drawn

    def pictures(self):
        return [tuple(int(float(v)) for v in m.groups()) for m in map(_RE_IMAGE.search, self.trace_lines()) if m]

    def descendants(self, control_id):
        return [c for c in self.main_window()["children"] if c["id"] == control_id]


def trace_text(text):
    # The trace shows a line feed as \n.
    return text.replace("\\n", "\n")


def cpu_texts(frame):
    """The page's drawings in a frame, from its "Processor" header to its selection caption."""
    starts = [i for i, d in enumerate(frame) if d.text == "Processor" and (d.x, d.y) == (70, 100)]
    if not starts:
        return None
    texts = frame[starts[-1]:starts[-1] + len(DRAWING)]
    return texts if len(texts) == len(DRAWING) and texts[-1].text == "Processor #1" else None


class LocalCpuPageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        SERVICE.cmd("reset")
        cls.info, cls.cores, cls.threads, cls.caches = host_processor(ARGS.exe)
        cls.vendor, cls.brand = processor_answers()
        cls.intel = cls.vendor.endswith("Intel")
        cls.prog = CpuProgram(ARGS.exe, ARGS.winlist, ini="[SETUP]\nValue=1\n").start()
        cls.prog.wait_drawn_at("Local(127.0.0.1)", 24, 4, timeout=60)

    @classmethod
    def tearDownClass(cls):
        cls.prog.stop()

    def test_1_cpu_button_by_vendor(self):
        main, buttons = self.prog.bar_buttons()
        self.assertIn("SETUP", buttons, "the bar is built")
        if not self.intel:
            self.assertNotIn("CPU", buttons, "vendor %s" % self.vendor)
            self.assertEqual([], self.prog.descendants(CPU_COMMAND))
            self.assertEqual([], self.prog.descendants(SELECTOR_ID))
            return
        self.assertIn("CPU", buttons)
        self.assertTrue(buttons["CPU"]["visible"])
        # The processor selector: on the page, hidden, at (130,295)-(213,315) of the page.
        selector = self.prog.descendants(SELECTOR_ID)
        self.assertEqual(1, len(selector))
        s = selector[0]
        self.assertEqual(("Processor #1", False), (s["text"], s["visible"]))
        self.assertEqual((PAGE[0] + 130, PAGE[1] + 295, 83, 20),
                         (s["x"] - main["x"], s["y"] - main["y"], s["w"], s["h"]))

    def test_2_page_draws_the_labels_and_this_processor(self):
        if not self.intel:
            self.skipTest("no processor page on vendor %s" % self.vendor)
        prog = self.prog
        before = len(prog.frames())
        prog.show_page("CPU")
        frame = prog.wait_frame(cpu_texts, 30, after=before, what="the processor page")
        texts = cpu_texts(frame)
        values = {}
        for d, (text, box, size, colour, align) in zip(texts, DRAWING):
            what = "%s at %r" % (text, box)
            self.assertEqual(box, (d.x, d.y, d.w, d.h), what)
            self.assertEqual((size, colour, True, "Arial", 2, align),
                             (d.size, d.color, d.bold, d.family, d.unit, d.align), what)
            if text[0].islower():
                values[text] = trace_text(d.text)
            else:
                self.assertEqual(text, d.text)

        self.assertEqual(self.brand.strip(), values["szBrand"].strip())
        self.assertTrue(values["szName"].strip())
        self.assertEqual(str(self.cores), values["szCores"])
        self.assertEqual(str(self.threads), values["szThreads"])
        family, model = int(self.info["cpu family"]), int(self.info["model"])
        self.assertEqual("%X" % family, values["szExtFamily"])
        self.assertEqual("%X" % model, values["szExtModel"])
        self.assertEqual("%X" % (model & 0xF), values["szModel"])
        self.assertEqual("%X" % int(self.info["stepping"]), values["szStepping"])
        self.assertIn("SSE2", re.split(r", |\n ", values["szInstructions"]))
        self.assertTrue(values["szInstructions"].endswith("\n "), repr(values["szInstructions"]))
        for slot, (level, kb, ways) in enumerate(self.caches):
            text = values["cache%d" % slot].rstrip("\n")
            self.assertTrue(text.endswith("%dKbytes  %d-way" % (kb, ways)), "cache %d: %r" % (slot, text))
            if level == 3:
                self.assertEqual("%dKbytes  %d-way" % (kb, ways), text)
            elif level == 1:
                self.assertTrue(text.startswith("%d x " % self.cores), text)
        for slot in range(len(self.caches), 4):
            self.assertEqual("", values["cache%d" % slot])

        pictures = prog.pictures()
        self.assertEqual([], [p for p in PICTURES if p not in pictures], "pictures drawn at %r" % sorted(set(pictures)))
        self.assertEqual([], [d.text for d in frame if (d.x, d.y) == (87, 115) and d.text], "no page title")


class RemoteLoginTest(unittest.TestCase):
    def test_no_cpu_button(self):
        SERVICE.cmd("reset")
        with CpuProgram(ARGS.exe, ARGS.winlist, ini="[SETUP]\nValue=0\n") as prog:
            prog.wait_drawn("Remote Management")
            prog.click_at(REMOTE_BUTTON)
            prog.wait_drawn("Remote Access Login")
            for point, text in ((IP_EDIT, REMOTE), (USER_EDIT, USER), (PASSWORD_EDIT, PASSWORD)):
                prog.type_into(point, text)
            prog.click_at(LOGIN_BUTTON)
            prog.wait_drawn_at(REMOTE, 24, 4, timeout=60)
            main, buttons = wait_for(lambda: (lambda b: b if "POWER" in b[1] else None)(prog.bar_buttons()),
                                     30, what="the remote page bar")
            self.assertNotIn("CPU", buttons)
            self.assertEqual([], prog.descendants(CPU_COMMAND))
            self.assertEqual([], prog.descendants(SELECTOR_ID))


if __name__ == "__main__":
    run_with_service(sys.modules[__name__])
