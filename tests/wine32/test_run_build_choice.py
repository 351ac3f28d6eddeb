"""scripts/run's own choice of build, through its real decision, with stand-in 32-bit loaders
(QORV_WINE32) and without QORV_RUN_ARCH: a loader the kernel refuses (no 32-bit code here)
gives the 64-bit build; a loader that is missing or broken stops the run with the reason; a
loader that runs gives the shipped 32-bit build. QORV_RUN_ARCH, where set, is honoured or
refused as the loader allows.

The real script runs, in a scratch tree whose scripts folder is the tree's own (a link): it
sets up, decides, names the build and goes on to build it, which stops at once there (the
scratch tree has nothing to configure), so the tree the run went on with shows in its words.
"""
import os
import shutil
import subprocess
import tempfile
import unittest

from test_wine32_status import SCRIPTS, make_stand_ins

BROKEN = ("missing", "not executable", "runtime missing", "fails")

# QORV_RUN_ARCH, stand-in -> exit code, the words naming the build, the tree it went on to
# build (None: it stopped before building)
CASES = [
    ("", "refused", 1, "run: this kernel does not execute 32-bit code; the 64-bit build of the same program "
                       "(build/x86_64)", "x86_64"),
    ("", "runs", 1, "run: the shipped 32-bit build (build/i686)", "i686"),
] + [
    ("", name, 1, "run: the 32-bit Wine loader is missing or broken (above); the shipped build cannot run", None)
    for name in BROKEN
] + [
    ("i686", "runs", 1, "run: the 32-bit build (build/i686), as asked", "i686"),
    ("i686", "refused", 1, "run: this kernel does not execute 32-bit code: the 32-bit build cannot run here", None),
    ("i686", "missing", 1, "run: the 32-bit Wine loader is missing or broken (above); the shipped build cannot run",
     None),
    # the loader is not asked for the 64-bit build
    ("x86_64", "missing", 1, "run: the 64-bit build (build/x86_64), as asked", "x86_64"),
]


class RunBuildChoiceTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="qorv-run-choice-")
        cls.loaders = make_stand_ins(cls.dir)
        cls.tree = os.path.join(cls.dir, "tree")
        os.makedirs(cls.tree)
        os.symlink(SCRIPTS, os.path.join(cls.tree, "scripts"))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, ignore_errors=True)

    def run_script(self, arch, loader):
        env = dict(os.environ, QORV_WINE32=self.loaders[loader])
        for name in ("QORV_RUN_ARCH", "QORV_WINEPREFIX", "QORV_SIM_WINEPREFIX", "QORV_RUN_DIR", "DISPLAY"):
            env.pop(name, None)
        if arch:
            env["QORV_RUN_ARCH"] = arch
        return subprocess.run([os.path.join(self.tree, "scripts", "run")], env=env, cwd=self.dir,
                              capture_output=True, text=True, timeout=600, stdin=subprocess.DEVNULL)

    def test_the_build_run_goes_on_with(self):
        for arch, loader, code, words, tree in CASES:
            with self.subTest(QORV_RUN_ARCH=arch, loader=loader):
                out = self.run_script(arch, loader)
                said = out.stdout + out.stderr
                self.assertEqual(code, out.returncode, said)
                self.assertIn(words, said)
                built = [t for t in ("i686", "x86_64") if "configuring build/%s failed" % t in out.stderr]
                self.assertEqual([tree] if tree else [], built, said)
                if loader in BROKEN and arch != "x86_64":
                    # the reason, from the decision itself
                    self.assertIn(self.loaders[loader], out.stderr)
                    self.assertNotIn("does not execute 32-bit code", said)


if __name__ == "__main__":
    unittest.main(verbosity=2)
