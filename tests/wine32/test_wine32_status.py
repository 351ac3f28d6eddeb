"""When a 32-bit program "cannot run here": the decision (scripts/wine32-status) and each
wrapper that passes it on (scripts/wine-run, ctest's emulator; the end-to-end bed's
skip_if_cannot_run), with stand-in loaders. Only a loader that the kernel refuses to execute
(exec format error, as a kernel without 32-bit code refuses the real one) makes a skip (77);
a loader that is missing, cannot be executed, lacks its runtime or fails is a failure (1).
Also what wine-run hands on: the program's output, which ends when the program does.
"""
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))
SCRIPTS = os.path.join(ROOT, "scripts")
SKIP = 77

# name: (file text or None for no file, mode)
STAND_INS = {
    # the README's stand-in for a kernel without 32-bit code
    "refused": (None, None),
    "missing": (None, None),
    "not executable": ("#!/bin/sh\necho wine-8.0\n", 0o644),
    # execve answers ENOENT for a file whose interpreter is missing (no i386 runtime)
    "runtime missing": ("#!/nonexistent/ld-linux.so.2\n", 0o755),
    "fails": ("#!/bin/sh\necho 'broken loader' >&2\nexit 3\n", 0o755),
    "runs": ("#!/bin/sh\necho \"ran: $*\"\n", 0o755),
}

# stand-in, then the exit codes of wine32-status, of wine-run and of the end-to-end bed
CASES = [
    ("refused", SKIP, SKIP, SKIP),
    ("missing", 1, 1, 1),
    ("not executable", 1, 1, 1),
    ("runtime missing", 1, 1, 1),
    ("fails", 1, 1, 1),
    ("runs", 0, 0, 0),
]


def make_stand_ins(folder):
    """Each stand-in of STAND_INS as a file in folder (the refused one is the tree's own, the
    missing one is no file): name -> absolute path."""
    loaders = {"refused": os.path.join(HERE, "refused-loader"),
               "missing": os.path.join(folder, "no-such-loader")}
    for name, (text, mode) in STAND_INS.items():
        if text is None:
            continue
        path = os.path.join(folder, name.replace(" ", "-"))
        with open(path, "w") as f:
            f.write(text)
        os.chmod(path, mode)
        loaders[name] = path
    return loaders


def i386_exe(path):
    """The headers of a 32-bit PE file, as far as scripts/pe-machine reads them."""
    data = bytearray(0x200)
    data[0:2] = b"MZ"
    struct.pack_into("<I", data, 0x3C, 0x80)
    data[0x80:0x84] = b"PE\0\0"
    struct.pack_into("<H", data, 0x84, 0x14C)
    with open(path, "wb") as f:
        f.write(data)


class Wine32StatusTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="qorv-wine32-")
        cls.loaders = make_stand_ins(cls.dir)
        cls.exe = os.path.join(cls.dir, "program32.exe")
        i386_exe(cls.exe)
        # A prefix that counts as made: wine-run goes straight to its decision.
        cls.prefix = os.path.join(cls.dir, "prefix")
        os.makedirs(cls.prefix)
        open(os.path.join(cls.prefix, ".qorv-ready"), "w").close()

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, ignore_errors=True)

    def run_with(self, name, argv):
        env = dict(os.environ, QORV_WINE32=self.loaders[name], QORV_WINEPREFIX=self.prefix)
        return subprocess.run(argv, env=env, capture_output=True, text=True, timeout=60,
                              stdin=subprocess.DEVNULL)

    def test_the_exe_is_32_bit(self):
        out = subprocess.run([os.path.join(SCRIPTS, "pe-machine"), self.exe], capture_output=True, text=True)
        self.assertEqual("i386", out.stdout.strip())

    def test_decision(self):
        for name, status, _, _ in CASES:
            with self.subTest(loader=name):
                out = self.run_with(name, [os.path.join(SCRIPTS, "wine32-status"), self.loaders[name]])
                self.assertEqual(status, out.returncode, out.stderr)
                if status == SKIP:
                    self.assertIn("this kernel does not execute 32-bit code", out.stderr)
                elif status != 0:
                    self.assertNotIn("does not execute 32-bit code", out.stderr)
                    self.assertIn(self.loaders[name], out.stderr)
        out = self.run_with("runtime missing", [os.path.join(SCRIPTS, "wine32-status"),
                                                self.loaders["runtime missing"]])
        self.assertIn("runtime it needs is not installed", out.stderr)
        out = self.run_with("fails", [os.path.join(SCRIPTS, "wine32-status"), self.loaders["fails"]])
        self.assertIn("exit code 3", out.stderr)
        self.assertIn("broken loader", out.stderr)

    def test_wine_run(self):
        for name, _, code, _ in CASES:
            with self.subTest(loader=name):
                out = self.run_with(name, [os.path.join(SCRIPTS, "wine-run"), self.exe, "--gtest_brief=1"])
                self.assertEqual(code, out.returncode, out.stderr)
                if code == SKIP:
                    self.assertIn("program32.exe cannot run here", out.stderr)
        # where the loader runs, the program is handed to it
        out = self.run_with("runs", [os.path.join(SCRIPTS, "wine-run"), self.exe, "--gtest_brief=1"])
        self.assertEqual("ran: %s --gtest_brief=1" % self.exe, out.stdout.strip())

    def test_output_ends_with_the_program(self):
        """The Wine server, and Wine's own processes that the first program of a session starts,
        keep that program's standard error open for as long as any program of the prefix runs:
        ctest, which reads a test's output to its end, would wait for them (a test that passed
        then timed out). wine-run's output ends with the program and still carries all of it."""
        left = os.path.join(self.dir, "left.pid")
        loader = os.path.join(self.dir, "leaves-a-server")
        with open(loader, "w") as f:
            f.write("#!/bin/sh\n"
                    "[ \"$1\" = --version ] && { echo wine-8.0; exit 0; }\n"
                    "# as the Wine server: standard input and output on /dev/null, standard error kept\n"
                    "sleep 600 </dev/null >/dev/null &\n"
                    "echo $! >\"%s\"\n"
                    "echo \"ran: $*\"\n"
                    "echo \"complained\" >&2\n"
                    "exit 3\n" % left)
        os.chmod(loader, 0o755)
        env = dict(os.environ, QORV_WINE32=loader, QORV_WINEPREFIX=self.prefix)
        proc = subprocess.Popen([os.path.join(SCRIPTS, "wine-run"), self.exe], env=env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            out, err = proc.communicate(timeout=30)
        finally:
            proc.kill()
            proc.wait()
            if os.path.exists(left):
                with open(left) as f:
                    os.kill(int(f.read()), signal.SIGKILL)
        self.assertEqual(("ran: %s" % self.exe, "complained", 3), (out.strip(), err.strip(), proc.returncode))

    def test_end_to_end_bed(self):
        check = ("import sys; sys.path.insert(0, sys.argv[1]); import qorv_e2e; "
                 "qorv_e2e.skip_if_cannot_run(sys.argv[2]); print('runs')")
        for name, _, _, code in CASES:
            with self.subTest(loader=name):
                out = self.run_with(name, [sys.executable, "-c", check, os.path.join(ROOT, "tests", "e2e"),
                                           self.exe])
                self.assertEqual(code, out.returncode, out.stderr)
                self.assertEqual("runs" if code == 0 else "", out.stdout.strip())
                self.assertNotIn("Traceback", out.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
