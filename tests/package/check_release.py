#!/usr/bin/python3
"""Checks the Windows release zip from outside, as a user gets it:

    check_release.py --zip ZIP --native TARNWELL --driver tarnwell-driver.exe --work DIR
                     --version TEXT --version-dotted A.B.C.D --copyright TEXT

It unpacks the zip into a folder whose name has a space and a non-ASCII
letter, runs tarnwell.com from there under Wine (--version, encodes that
must equal the native tool's bytes), starts Tarnwell.exe from there and waits
for its window, reads the version resource, the manifest and the imported DLLs
back from the two files, and looks at the two texts. Wine and an X display
must be ready (scripts/test prepares both). Ends with one ctest-style line.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET
import zipfile

import pefile

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
CORPUS = os.path.normpath(os.path.join(ROOT, "..", "shared", "corpus"))
ENTRIES = ["Tarnwell.exe", "tarnwell.com", "tarnwell-cli.exe", "README.txt", "LICENSES.txt"]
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
# Inputs of the other kinds the tool reads, made by ImageMagick from a corpus
# picture: (ImageMagick's arguments and output, name in the unpacked folder,
# tool arguments). Each must give the native tool's bytes.
MADE = [
    (["-crop", "203x117+60+90", "+repage", "-colors", "16", "-compress", "RLE", "BMP3:{}"], "rle4 203x117.bmp",
     ["--max-size", "8"]),
    (["-crop", "203x117+60+90", "+repage", "-define", "bmp:subtype=RGB565", "BMP:{}"], "565.bmp", ["-s", "6"]),
    (["-crop", "301x97+0+0", "+repage", "-alpha", "set", "-channel", "A", "-evaluate", "set", "60%", "+channel",
      "-depth", "16", "-interlace", "PNG", "png64:{}"], "rgba16 interlaced.png", ["-q", "80"]),
    (["-crop", "255x170+20+20", "+repage", "-interlace", "JPEG", "-quality", "85", "jpeg:{}"], "progressive.jpg",
     ["--max-size", "9"]),
    (["-colorspace", "gray", "-depth", "16", "pgm:{}"], "grey16.pgm", ["-q", "70"]),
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
    for needed in (f"Tarnwell {VERSION}", "usage: tarnwell", "encode FILE...", "multiple of 8", "8-bit", "PNG"):
        if needed not in text:
            return f"README.txt lacks {needed!r}"
    return None


def check_licences(folder):
    with open(os.path.join(folder, "LICENSES.txt"), "rb") as f:
        text = f.read().decode("utf-8")
    for needed in (COPYRIGHT, "based in part on the work of the Independent JPEG Group",
                   "The Modified (3-clause) BSD License", "Thomas G. Lane", "This software is provided 'as-is'",
                   "MinGW-w64 runtime licensing", "Copyright (c) 2002 Todd C. Miller", "GCC Runtime", "libpng",
                   "Jean-loup Gailly", "Sam Leffler", "Copyright (c) 2010, Google Inc.", "Eric S. Raymond",
                   "GNU LESSER GENERAL PUBLIC LICENSE", "Copyright (c) 2017 Sean Barrett"):
        if needed not in text:
            return f"LICENSES.txt lacks {needed!r}"
    # Plain text for Notepad: no Markdown markup, no machine-readable copyright file.
    # (A line of stars under a title is plain text; **word** is Markdown's bold.)
    lf = text.replace("\r\n", "\n")
    for markup in (r"\*\*\w", r"<br>", r"\]\(", r"^Format: http", r"^Files: ", r"^License: "):
        found = re.search(markup, lf, re.MULTILINE)
        if found:
            return f"LICENSES.txt holds the markup {found.group(0)!r}"
    return None


def check_version_text(folder, name="tarnwell.com"):
    r = wine([os.path.join(folder, name), "--version"], folder)
    out = r.stdout.decode("utf-8", "replace").strip()
    first = out.splitlines()[0] if out else ""
    if r.returncode != 0 or not first.startswith("tarnwell") or VERSION not in first.split():
        return f"exit {r.returncode}, printed {out!r}, expected a first line 'tarnwell ... {VERSION}'"
    return None


def check_typed_in_cmd(folder):
    """What the usage shows, typed in cmd in the release folder, runs the tool:
    "tarnwell" finds tarnwell.com before Tarnwell.exe (.COM comes first in PATHEXT)."""
    source = os.path.join(CORPUS, "coins_288_g8.bmp")
    if not os.path.isfile(source):
        return f"{source} is missing: the shared folder must lie beside the clone (../shared)"
    shutil.copyfile(source, os.path.join(folder, "coins.bmp"))
    try:
        r = wine(["cmd", "/c", "tarnwell info coins.bmp"], folder, timeout=60)
    except subprocess.TimeoutExpired:
        return "no answer within 60 s: the window started instead of the tool?"
    out = r.stdout.decode("utf-8", "replace").replace("\r\n", "\n")
    if r.returncode != 0 or "Image Information\nFilename:\t\tcoins.bmp\n" not in out:
        return f"exit {r.returncode}, printed {out!r}, expected the tool's Image Information of coins.bmp"
    return None


def check_encode(folder, native, source, name, options):
    if not os.path.isfile(source):
        return f"{source} is missing: the shared folder must lie beside the clone (../shared)"
    picture = os.path.basename(source)
    bmp = os.path.join(folder, name)
    shutil.copyfile(source, bmp)
    output = os.path.splitext(picture)[0] + ".jpg"
    ours = os.path.join(folder, output)
    reference = os.path.join(os.path.dirname(folder), "native-" + os.path.splitext(picture)[0] + ".jpg")
    for p in (ours, reference):
        if os.path.exists(p):
            os.remove(p)
    r = wine([os.path.join(folder, "tarnwell.com"), "encode", wine_path(bmp), "-o", output] + options, folder)
    if r.returncode != 0:
        return f"tarnwell.com exit {r.returncode}: {r.stderr.decode('utf-8', 'replace').strip()}"
    n = subprocess.run([native, "encode", source, "-o", reference] + options, capture_output=True)
    if n.returncode != 0:
        return f"native tool exit {n.returncode}: {n.stderr.decode('utf-8', 'replace').strip()}"
    if not os.path.isfile(ours):
        return f"tarnwell.com reported success but wrote no {ours}"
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


# Where Debian expects the files of the tool's package, and the tests on them.
DEB_FILES = ["usr/bin/tarnwell", "usr/share/man/man1/tarnwell.1.gz",
             "usr/share/bash-completion/completions/tarnwell", "usr/share/doc/tarnwell/copyright",
             "usr/share/doc/tarnwell/changelog.gz"] + [
    # The copyright files of the libraries linked in from Debian's static archives.
    f"usr/share/doc/tarnwell/copyright.{package}"
    for package in ("libjpeg62-turbo", "libpng16-16", "zlib1g", "libtiff6", "liblerc4", "libzstd1", "liblzma5",
                    "libdeflate0", "libwebp7", "libwebpdemux2", "libgif7")]


def check_deb_files(deb, root):
    listed = subprocess.run(["dpkg-deb", "--contents", deb], capture_output=True, text=True, check=True).stdout
    files = sorted(line.split()[-1].lstrip("./") for line in listed.splitlines() if not line.startswith("d"))
    if files != sorted(DEB_FILES):
        return f"files {files}, expected {sorted(DEB_FILES)}"
    for line in listed.splitlines():
        mode, owner = line.split()[:2]
        if owner != "root/root":
            return f"{line.split()[-1]} belongs to {owner}, not root/root"
    shutil.rmtree(root, ignore_errors=True)
    subprocess.run(["dpkg-deb", "-x", deb, root], check=True)
    return None


def check_deb_control(deb, root):
    """The control file names the version and, in Depends, the package of every
    shared library the tool links."""
    field = lambda name: subprocess.run(["dpkg-deb", "--field", deb, name], capture_output=True, text=True,
                                        check=True).stdout.strip()
    if field("Package") != "tarnwell" or field("Version") != VERSION:
        return f"Package {field('Package')!r}, Version {field('Version')!r}, expected tarnwell {VERSION}"
    depends = {d.split()[0] for d in field("Depends").split(",")}
    dump = subprocess.run(["objdump", "-p", os.path.join(root, "usr/bin/tarnwell")], capture_output=True, text=True,
                          check=True).stdout
    needed = [line.split()[1] for line in dump.splitlines() if line.strip().startswith("NEEDED")]
    for library in needed:
        found = subprocess.run(["dpkg", "-S", "*/" + library], capture_output=True, text=True).stdout
        owners = {line.split(":")[0] for line in found.splitlines() if ":" in line}
        if not owners & depends:
            return f"links {library} (from {sorted(owners)}), which Depends ({sorted(depends)}) does not name"
    return None


def deb_field(deb, name):
    return subprocess.run(["dpkg-deb", "--field", deb, name], capture_output=True, text=True, check=True).stdout


def check_deb_texts(deb):
    """What the package says of itself is what it is: its description names every
    kind of picture the tool reads (not only the window's square BMPs), and the
    README names the packages its Depends lists."""
    description = deb_field(deb, "Description")
    for kind in ("BMP", "PNG", "JPEG", "PGM/PPM", "TIFF", "WebP", "GIF"):
        if kind not in description:
            return f"the Description does not name {kind}: {description!r}"
    if "square" in description:
        return f"the Description says the tool codes square pictures: {description!r}"
    depends = {d.split()[0] for d in deb_field(deb, "Depends").strip().split(",")}
    with open(os.path.join(ROOT, "README.md"), encoding="utf-8") as f:
        readme = " ".join(f.read().split())
    listed = re.search(r"for the libraries the tool links \(([^;)]*)", readme)
    if not listed:
        return "the README does not list the package's Depends ('for the libraries the tool links (...')"
    named = set(re.split(r",\s*|\s+and\s+", listed.group(1).strip()))
    if named != depends:
        return f"the README lists {sorted(named)} as the package's Depends, the package has {sorted(depends)}"
    return None


def check_deb_runs(deb, root, native):
    tool = os.path.join(root, "usr/bin/tarnwell")
    r = subprocess.run([tool, "--version"], capture_output=True, text=True)
    if r.returncode != 0 or r.stdout != f"tarnwell {VERSION}\n":
        return f"--version: exit {r.returncode}, printed {r.stdout!r}"
    source = os.path.join(CORPUS, "camera_512_g8.bmp")
    outputs = []
    for program, name in ((tool, "deb.jpg"), (native, "native.jpg")):
        out = os.path.join(os.path.dirname(root), name)
        r = subprocess.run([program, "encode", source, "--max-size", "30K", "-o", out, "--force"],
                           capture_output=True, text=True)
        if r.returncode != 0:
            return f"{program} encode: exit {r.returncode}: {r.stderr.strip()}"
        with open(out, "rb") as f:
            outputs.append(f.read())
    if outputs[0] != outputs[1]:
        return f"the package's tool wrote {len(outputs[0])} bytes, the native tool {len(outputs[1])}"
    page = subprocess.run(["man", "-l", os.path.join(root, "usr/share/man/man1/tarnwell.1.gz")],
                          capture_output=True, text=True, env=dict(os.environ, MANWIDTH="80", MAN_KEEP_FORMATTING=""))
    if page.returncode != 0 or "--max-size" not in page.stdout.replace("\u2010", "-"):
        return f"man -l: exit {page.returncode}, {page.stderr.strip()!r}"
    return None


def check_deb_memory(root, work):
    """The .deb's tool (a release build, unlike the sanitized native one) under
    ever tighter limits on its address space: a progressive JPEG, whose decoder
    holds every coefficient, is coded or refused for want of memory, and the
    refusal says so; it once said the file was damaged."""
    import resource
    tool = os.path.join(root, "usr/bin/tarnwell")
    side = 3000
    pgm = b"P5 %d %d 255\n" % (side, side) + bytes((x * 7 + y) & 255 for y in range(side) for x in range(side))
    jpeg = os.path.join(work, "progressive 3000.jpg")
    with open(jpeg, "wb") as out:
        subprocess.run(["cjpeg", "-progressive", "-quality", "60"], input=pgm, stdout=out, check=True)
    said_memory = False
    for megabytes in range(8, 129, 4):
        def limit(b=megabytes << 20):
            resource.setrlimit(resource.RLIMIT_AS, (b, b))
        if subprocess.run([tool, "--version"], capture_output=True, preexec_fn=limit).returncode != 0:
            continue  # too tight for the program to start at all
        r = subprocess.run([tool, "info", jpeg], capture_output=True, text=True, preexec_fn=limit)
        if r.returncode == 0:
            return None if said_memory else f"read at every limit from 8 MB up: none was too tight to test"
        if "not enough memory" not in r.stderr:
            return f"under {megabytes} MB: exit {r.returncode}: {r.stderr.strip()}"
        said_memory = said_memory or "not enough memory to decode" in r.stderr
    return "still refused under 128 MB" if said_memory else "the decoder never ran short"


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
    p.add_argument("--deb", help="the Debian package of the tool, checked too")
    a = p.parse_args()
    global VERSION, NUMBERS, COPYRIGHT
    VERSION, COPYRIGHT = a.version, a.copyright
    NUMBERS = [int(n) for n in a.version_dotted.split(".")]
    a.work, a.driver, a.native = (os.path.abspath(x) for x in (a.work, a.driver, a.native))

    checks = Checks()
    checks.run("zip holds the five files", check_entries, a.zip)
    shutil.rmtree(a.work, ignore_errors=True)
    folder = os.path.join(a.work, "Tärnwell release")
    os.makedirs(folder)
    with zipfile.ZipFile(a.zip) as z:
        z.extractall(folder)
    checks.run("README.txt", check_readme, folder)
    checks.run("LICENSES.txt", check_licences, folder)
    checks.run("tarnwell.com --version", check_version_text, folder)
    checks.run("tarnwell-cli.exe --version (the same program under its earlier name)", check_version_text, folder, "tarnwell-cli.exe")
    checks.run("'tarnwell info coins.bmp' typed in cmd runs the tool", check_typed_in_cmd, folder)
    for picture, name, options in ENCODES:
        checks.run(f"tarnwell.com encode {picture} {' '.join(options)} equals the native tool",
                   check_encode, folder, a.native, os.path.join(CORPUS, picture), name, options)
    made = os.path.join(a.work, "made")
    os.makedirs(made, exist_ok=True)
    for k, (convert, name, options) in enumerate(MADE):
        source = os.path.join(made, f"input{k}" + os.path.splitext(name)[1])
        args = [x.format(source) for x in convert]
        subprocess.run(["convert", os.path.join(CORPUS, "coffee_400_c24.bmp")] + args, check=True)
        checks.run(f"tarnwell.com encode {name} {' '.join(options)} equals the native tool",
                   check_encode, folder, a.native, source, name, options)
    checks.run("Tarnwell.exe shows its window", check_window, folder, a.driver,
               os.path.join(a.work, "window.png"))
    for name, dpi_aware in (("Tarnwell.exe", True), ("tarnwell.com", False)):
        checks.run(f"{name} version resource", check_version_resource, folder, name)
        checks.run(f"{name} manifest", check_manifest, folder, name, dpi_aware)
        checks.run(f"{name} imports only system DLLs", check_imports, folder, name)
    if a.deb:
        root = os.path.join(a.work, "deb root")
        checks.run(".deb holds its files where Debian expects them, owned by root", check_deb_files, a.deb, root)
        checks.run(".deb Depends names the packages of the libraries it links", check_deb_control, a.deb, root)
        checks.run(".deb's description and the README's list of its Depends say what it is", check_deb_texts, a.deb)
        checks.run(".deb's tool runs: --version, an encode equal to the native tool's, man -l",
                   check_deb_runs, a.deb, root, a.native)
        checks.run(".deb's tool says when memory runs out decoding a progressive JPEG", check_deb_memory, root, a.work)
    return checks.summary()


if __name__ == "__main__":
    sys.exit(main())
