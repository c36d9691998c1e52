#!/usr/bin/python3
"""What `cmake --install` puts under a prefix, tried as a packager would: the programs run from
their links, the libraries export their interface and hide the rest, every installed header
compiles on its own, and the service unit and the autostart entry name the installed programs.

    install_test.py --build <build folder> [unittest arguments]
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from concurrent.futures import ThreadPoolExecutor

BUILD = None
PREFIX = None


def run(argv, **kwargs):
    return subprocess.run(argv, capture_output=True, text=True, timeout=300, **kwargs)


def setUpModule():
    global PREFIX
    PREFIX = tempfile.mkdtemp(prefix="kelda-install.")
    done = run(["cmake", "--install", BUILD, "--prefix", PREFIX])
    if done.returncode != 0:
        raise RuntimeError("cmake --install failed:\n" + done.stdout + done.stderr)


def tearDownModule():
    shutil.rmtree(PREFIX, ignore_errors=True)


def path(*parts):
    return os.path.join(PREFIX, *parts)


def exported(library):
    """The names of the functions and objects a shared library exports, demangled."""
    out = run(["nm", "-D", "--defined-only", "-C", library]).stdout
    return [line.split(" ", 2)[2] for line in out.splitlines() if line.count(" ") >= 2]


class Layout(unittest.TestCase):
    def test_programs_share_one_folder_with_their_libraries_and_resources(self):
        for name in ["pontisvc", "kelda-net", "libcorvex.so", "liblindra.so", "libplatform_text.so",
                     "resources/lang/en-US.txt", "resources/keys/release-signing.pem"]:
            self.assertTrue(os.path.isfile(path("lib/kelda", name)), name)
        # Static libraries are inside their programs; nothing else is installed as a library.
        self.assertEqual([], [f for f in os.listdir(path("lib/kelda")) if f.endswith(".a")])

    def test_the_service_is_on_the_path_and_runs_from_its_link(self):
        link = path("bin/pontisvc")
        self.assertTrue(os.path.islink(link))
        self.assertEqual(os.path.realpath(path("lib/kelda/pontisvc")), os.path.realpath(link))
        # Its libraries come from the program folder: nothing of the build tree is needed.
        env = {k: v for k, v in os.environ.items() if k != "LD_LIBRARY_PATH"}
        version = run([link, "-version"], env=env)
        self.assertEqual(0, version.returncode, version.stdout + version.stderr)
        self.assertIn("version", version.stdout)
        needed = run(["ldd", path("lib/kelda/pontisvc")], env=env).stdout
        self.assertNotIn("not found", needed)
        self.assertNotIn(os.path.realpath(BUILD), needed)

    def test_internal_programs_stay_off_the_path(self):
        self.assertFalse(os.path.lexists(path("bin/kelda-net")))

    def test_service_unit_starts_the_installed_program(self):
        unit = open(path("lib/systemd/user/pontisvc.service")).read()
        self.assertIn('ExecStart="%s"' % path("lib/kelda/pontisvc"), unit)
        analyze = shutil.which("systemd-analyze")
        if not analyze:
            self.skipTest("systemd-analyze is not installed")
        checked = run([analyze, "verify", "--man=no", path("lib/systemd/user/pontisvc.service")])
        self.assertEqual(0, checked.returncode, checked.stdout + checked.stderr)

    def test_autostart_entry_starts_the_main_window_in_the_tray(self):
        entry = open(path("share/kelda/MorvaneKelda-autostart.desktop")).read().splitlines()
        self.assertEqual("[Desktop Entry]", entry[0])
        keys = dict(line.split("=", 1) for line in entry[1:] if "=" in line)
        self.assertEqual("Application", keys["Type"])
        self.assertEqual('"%s" --autorun' % path("bin/MorvaneKelda"), keys["Exec"])


class Interfaces(unittest.TestCase):
    def test_only_the_top_of_each_library_is_installed(self):
        include = path("include/kelda")
        for header in ["corvex/EnvironVar.h", "corvex/Log.h", "lindra/Lindra.h", "platform/text/CString.h",
                       "platform/registry/Registry.h", "platform/base/Export.h", "CryptoCoreContainer.h"]:
            self.assertTrue(os.path.isfile(os.path.join(include, header)), header)
        for private in ["corvex/log", "corvex/settings", "platform/input/backend", "platform/gdi/internal",
                        "pontis/core", "peerweave/core", "bignum", "app", "pontisvc"]:
            self.assertFalse(os.path.exists(os.path.join(include, private)), private)

    def test_every_installed_header_compiles_on_its_own(self):
        include = path("include/kelda")
        headers = sorted(os.path.relpath(os.path.join(d, f), include)
                         for d, _, files in os.walk(include) for f in files if f.endswith(".h"))
        self.assertTrue(headers)
        compiler = os.environ.get("CXX", "c++")

        # The drawing layer's interface hands out cairo surfaces: its users compile with cairo's flags.
        packages = run(["pkg-config", "--cflags", "cairo"]).stdout.split()

        def compile_one(header):
            done = run([compiler, "-std=c++20", "-fsyntax-only", "-I", include] + packages + ["-x", "c++", "-"],
                       input='#include "%s"\n' % header)
            return header, done.returncode, done.stderr

        with ThreadPoolExecutor(max_workers=4) as pool:
            for header, code, errors in pool.map(compile_one, headers):
                self.assertEqual(0, code, header + ":\n" + errors)

    def test_libraries_export_their_interface_and_hide_the_rest(self):
        corvex = exported(path("lib/kelda/libcorvex.so"))
        for name in ["EnvironVar::GetIsAutoRun()", "corvex::ReloadLogSettings()"]:
            self.assertIn(name, corvex)
        self.assertTrue(any(n.startswith("_Log(") for n in corvex))
        # The ZIP extraction is the library's own: no program can bind to it.
        self.assertFalse([n for n in corvex if "ExtractZip" in n])
        registry = exported(path("lib/kelda/libplatform_registry.so"))
        self.assertTrue(any(n.startswith("win::RegOpenKeyExW(") for n in registry))
        self.assertFalse([n for n in registry if "sqlite3_" in n])
        lindra = exported(path("lib/kelda/liblindra.so"))
        self.assertTrue(any(n.startswith("AfxGetStrRes(") for n in lindra))
        # The two C libraries for other programs export their C interface and nothing else.
        for library, prefixes in [("libpontis.so", ("Connlib",)), ("libpeerweave.so", ("Lattix", "RSAOnly_"))]:
            names = exported(path("lib/kelda", library))
            self.assertTrue(names, library)
            self.assertEqual([], [n for n in names if not n.startswith(prefixes)], library)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    args, rest = parser.parse_known_args()
    BUILD = args.build
    unittest.main(argv=[sys.argv[0]] + rest)
