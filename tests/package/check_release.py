#!/usr/bin/python3
"""Checks the Windows release zip from outside, as a user gets it:

    check_release.py --zip ZIP --native TARNWELL --driver tarnwell-driver.exe --work DIR
                     --version TEXT --version-dotted A.B.C.D --copyright TEXT

It unpacks the zip into a folder whose name has a space and a non-ASCII
letter, runs tarnwell-cli.exe from there under Wine (--version, encodes that
must equal the native tool's bytes), starts Tarnwell.exe from there and waits
for its window, reads the version resource, the manifest and the imported DLLs
back from the two files, and looks at the two texts. Wine and an X display
must be ready (scripts/test prepares both). Ends with one ctest-style line.
"""

import argparse
import os
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET
import zipfile

import pefile

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
CORPUS = os.path.normpath(os.path.join(ROOT, "..", "shared", "corpus"))
ENTRIES = ["Tarnwell.exe", "tarnwell-cli.exe", "README.txt", "LICENSES.txt"]
# DLLs that every Windows since Vista has in its system folder.
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "comctl32.dll", "comdlg32.dll", "shell32.dll",
               "msimg32.dll", "advapi32.dll", "msvcrt.dll"}
# (picture of the corpus, its name in the unpacked folder, tool arguments).
# The input is named by its full Windows path through the unpacked folder; the
# output by a name relative to it (the working folder), since the tool cannot
# yet write a file whose full path holds a non-ASCII letter.
ENCODES = [
    ("camera_512_g8.bmp", "Kamera grau ä.bmp", ["-q", "75"]),
    ("astronaut_200_c24.bmp", "astronaut colour.bmp", ["-q", "90"]),
]
ASM = "{urn:schemas-microsoft-com:asm.v1}"
ASM3 = "{urn:schemas-microsoft-com:asm.v3}"
COMPAT = "{urn:schemas-microsoft-com:compatibility.v1}"


# The version facts that scripts/test hands over (read by CMake from
# resources/version.h); set from the arguments in main().
VERSION = NUMBERS = COPYRIGHT = None


class Checks:
    def __init__(self):
        self.passed, self.failed = 0, []

    def run(self, name, check, *args):
        """One named check: a function that returns None when all is well or a text saying what is wrong."""
        try:
            problem = check(*args)
        except Exception as e:  # a check that breaks is a failed check, with its reason
            problem = f"{type(e).__name__}: {e}"
        if problem:
            self.failed.append(name)
            print(f"FAIL {name}: {problem}")
        else:
            self.passed += 1
            print(f"ok   {name}")

    def summary(self):
        total = self.passed + len(self.failed)
        percent = 100 * self.passed // total if total else 0
        print(f"{percent}% tests passed, {len(self.failed)} tests failed out of {total}")
        return 0 if not self.failed else 1


def wine_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def wine(args, cwd, timeout=120):
    return subprocess.run(["wine"] + args, cwd=cwd, capture_output=True, timeout=timeout, stdin=subprocess.DEVNULL)


def check_entries(zip_path):
    with zipfile.ZipFile(zip_path) as z:
        names = z.namelist()
        bad = z.testzip()
    if names != ENTRIES:
        return f"entries {names}, expected {ENTRIES}"
    if bad:
        return f"{bad} is damaged"
    return None


def check_readme(folder):
    with open(os.path.join(folder, "README.txt"), "rb") as f:
        text = f.read().decode("utf-8")
    lines = text.split("\r\n")
    if any("\n" in line for line in lines):
        return "README.txt has lines that do not end in CRLF"
    for needed in (f"Tarnwell {VERSION}", "usage: tarnwell", "encode FILE.bmp", "multiple of 8", "8-bit"):
        if needed not in text:
            return f"README.txt lacks {needed!r}"
    return None


def check_licences(folder):
    with open(os.path.join(folder, "LICENSES.txt"), "rb") as f:
        text = f.read().decode("utf-8")
    for needed in (COPYRIGHT, "based in part on the work of the Independent JPEG Group",
                   "The Modified (3-clause) BSD License", "Thomas G. Lane", "mingw-w64", "Runtime"):
        if needed not in text:
            return f"LICENSES.txt lacks {needed!r}"
    return None


def check_version_text(folder):
    r = wine([os.path.join(folder, "tarnwell-cli.exe"), "--version"], folder)
    out = r.stdout.decode("utf-8", "replace").strip()
    first = out.splitlines()[0] if out else ""
    if r.returncode != 0 or not first.startswith("tarnwell") or VERSION not in first.split():
        return f"exit {r.returncode}, printed {out!r}, expected a first line 'tarnwell ... {VERSION}'"
    return None


def check_encode(folder, native, picture, name, options):
    source = os.path.join(CORPUS, picture)
    if not os.path.isfile(source):
        return f"{source} is missing: the shared folder must lie beside the clone (../shared)"
    bmp = os.path.join(folder, name)
    shutil.copyfile(source, bmp)
    output = os.path.splitext(picture)[0] + ".jpg"
    ours = os.path.join(folder, output)
    reference = os.path.join(os.path.dirname(folder), "native-" + os.path.splitext(picture)[0] + ".jpg")
    for p in (ours, reference):
        if os.path.exists(p):
            os.remove(p)
    r = wine([os.path.join(folder, "tarnwell-cli.exe"), "encode", wine_path(bmp), "-o", output] + options, folder)
    if r.returncode != 0:
        return f"tarnwell-cli.exe exit {r.returncode}: {r.stderr.decode('utf-8', 'replace').strip()}"
    n = subprocess.run([native, "encode", source, "-o", reference] + options, capture_output=True)
    if n.returncode != 0:
        return f"native tool exit {n.returncode}: {n.stderr.decode('utf-8', 'replace').strip()}"
    if not os.path.isfile(ours):
        return f"tarnwell-cli.exe reported success but wrote no {ours}"
    with open(ours, "rb") as a, open(reference, "rb") as b:
        mine, theirs = a.read(), b.read()
    if mine != theirs:
        return f"{len(mine)} bytes differ from the native tool's {len(theirs)}"
    return None


def check_window(folder, driver, shot):
    app = subprocess.Popen(["wine", os.path.join(folder, "Tarnwell.exe")], cwd=folder,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
    try:
        opened = wine([driver, "open"], folder, timeout=60)
        if opened.returncode != 0:
            return f"no main window turned up (driver exit {opened.returncode})"
        subprocess.run(["import", "-window", "root", shot], capture_output=True)
        closed = wine([driver, "close"], folder, timeout=60)
        app.wait(timeout=60)
        if closed.returncode != 0 or app.returncode != 0:
            return f"closing the window: driver exit {closed.returncode}, Tarnwell.exe exit {app.returncode}"
        return None
    finally:
        if app.poll() is None:
            app.kill()
            app.wait()


def check_version_resource(folder, name):
    pe = pefile.PE(os.path.join(folder, name))
    fixed = pe.VS_FIXEDFILEINFO[0]
    numbers = [fixed.FileVersionMS >> 16, fixed.FileVersionMS & 0xFFFF, fixed.FileVersionLS >> 16,
               fixed.FileVersionLS & 0xFFFF]
    if numbers != NUMBERS or [fixed.ProductVersionMS, fixed.ProductVersionLS] != [fixed.FileVersionMS,
                                                                                  fixed.FileVersionLS]:
        return f"fixed file and product version {numbers}, expected {NUMBERS}"
    strings = {}
    for info in pe.FileInfo[0]:
        if info.Key == b"StringFileInfo":
            for table in info.StringTable:
                strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
    expected = {"FileVersion": VERSION, "ProductVersion": VERSION, "ProductName": "Tarnwell",
                "LegalCopyright": COPYRIGHT, "OriginalFilename": name}
    for key, value in expected.items():
        if strings.get(key) != value:
            return f"{key} is {strings.get(key)!r}, expected {value!r}"
    if not strings.get("FileDescription"):
        return "no FileDescription"
    return None


def manifest_of(pe):
    for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if kind.id == pefile.RESOURCE_TYPE["RT_MANIFEST"]:
            for entry in kind.directory.entries:
                if entry.id == 1:  # the manifest that process creation reads
                    data = entry.directory.entries[0].data.struct
                    return pe.get_data(data.OffsetToData, data.Size)
    return None


def check_manifest(folder, name, dpi_aware):
    raw = manifest_of(pefile.PE(os.path.join(folder, name)))
    if raw is None:
        return "no manifest resource 1"
    root = ET.fromstring(raw)
    identity = root.find(ASM + "assemblyIdentity")
    dotted = ".".join(str(n) for n in NUMBERS)
    if identity is None or identity.get("version") != dotted:
        return f"assembly version {identity.get('version') if identity is not None else None}, expected {dotted}"
    levels = [e.get("level") for e in root.iter(ASM3 + "requestedExecutionLevel")]
    if levels != ["asInvoker"]:
        return f"execution level {levels}"
    systems = [e.get("Id") for e in root.iter(COMPAT + "supportedOS")]
    if "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}" not in systems or len(systems) < 5:
        return f"supported systems {systems}"
    settings = {e.tag.split("}")[1]: (e.text or "").strip() for e in root.iter() if "WindowsSettings" in e.tag}
    if settings.get("activeCodePage") != "UTF-8":
        return f"code page {settings.get('activeCodePage')!r}"
    if (settings.get("dpiAware") == "true") != dpi_aware:
        return f"dpiAware {settings.get('dpiAware')!r}, expected {'true' if dpi_aware else 'absent'}"
    return None


def check_imports(folder, name):
    pe = pefile.PE(os.path.join(folder, name))
    dlls = sorted(e.dll.decode().lower() for e in pe.DIRECTORY_ENTRY_IMPORT)
    others = [d for d in dlls if d not in SYSTEM_DLLS]
    return f"imports DLLs that Windows lacks: {others}" if others else None


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--zip", required=True)
    p.add_argument("--native", required=True)
    p.add_argument("--driver", required=True)
    p.add_argument("--work", required=True)
    p.add_argument("--version", required=True, help="the version text, 1.0.33b")
    p.add_argument("--version-dotted", required=True, help="the four version numbers, 1.0.33.2")
    p.add_argument("--copyright", required=True)
    a = p.parse_args()
    global VERSION, NUMBERS, COPYRIGHT
    VERSION, COPYRIGHT = a.version, a.copyright
    NUMBERS = [int(n) for n in a.version_dotted.split(".")]
    a.work, a.driver, a.native = (os.path.abspath(x) for x in (a.work, a.driver, a.native))

    checks = Checks()
    checks.run("zip holds the four files", check_entries, a.zip)
    shutil.rmtree(a.work, ignore_errors=True)
    folder = os.path.join(a.work, "Tärnwell release")
    os.makedirs(folder)
    with zipfile.ZipFile(a.zip) as z:
        z.extractall(folder)
    checks.run("README.txt", check_readme, folder)
    checks.run("LICENSES.txt", check_licences, folder)
    checks.run("tarnwell-cli.exe --version", check_version_text, folder)
    for picture, name, options in ENCODES:
        checks.run(f"tarnwell-cli.exe encode {picture} {' '.join(options)} equals the native tool",
                   check_encode, folder, a.native, picture, name, options)
    checks.run("Tarnwell.exe shows its window", check_window, folder, a.driver,
               os.path.join(a.work, "window.png"))
    for name, dpi_aware in (("Tarnwell.exe", True), ("tarnwell-cli.exe", False)):
        checks.run(f"{name} version resource", check_version_resource, folder, name)
        checks.run(f"{name} manifest", check_manifest, folder, name, dpi_aware)
        checks.run(f"{name} imports only system DLLs", check_imports, folder, name)
    return checks.summary()


if __name__ == "__main__":
    sys.exit(main())
