#!/usr/bin/python3
"""Makes the Windows release zip from the two stripped programs:

    make_release.py --out ZIP --gui Tarnwell.exe --cli tarnwell.com
                    --usage USAGE.txt --jpeg-source DIR --mingw-runtime-licence FILE
                    --epoch SECONDS --version TEXT --copyright TEXT

README.txt and LICENSES.txt are filled in here from the templates beside this
script, with the version and copyright that scripts/package hands over (read
by CMake from resources/version.h). The zip is
reproducible: fixed entry order, one fixed timestamp (--epoch, the commit's
time), fixed attributes and compression, so the same inputs give the same bytes.
"""

import argparse
import os
import re
import sys
import time
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def section(text, title):
    """One section of an IJG-style README: from its underlined title to the next title."""
    lines = text.splitlines()
    for i in range(len(lines) - 1):
        if lines[i] == title and re.fullmatch(r"=+", lines[i + 1]):
            end = i + 2
            while end < len(lines) - 1 and not re.fullmatch(r"=+", lines[end + 1]):
                end += 1
            return "\n".join(lines[i:end]).rstrip() + "\n"
    sys.exit(f"make_release.py: no section {title!r} in the libjpeg-turbo README.ijg")


def readme(usage, version):
    usage = "".join("  " + line + "\n" for line in usage.replace("\r\n", "\n").strip("\n").split("\n"))
    return read(os.path.join(HERE, "README.txt.in")).replace("@VERSION@", version) \
        .replace("@USAGE@", usage)


def plain(markdown):
    """libjpeg-turbo's LICENSE.md as plain text: no bold, no line-break tags,
    a link as its text (and its address, when that is not the text or a file
    beside it)."""
    text = re.sub(r"\*\*([^*]+)\*\*", r"\1", markdown)
    text = re.sub(r"<br>$", "", text, flags=re.MULTILINE)

    def link(m):
        label, target = m.group(1), m.group(2)
        return label if target == label or "://" not in target else f"{label} ({target})"
    return re.sub(r"\[([^\]]+)\]\(([^)]+)\)", link, text)


def zlib_notice(jpeg_source):
    """The zlib licence of the SIMD extensions, as their common include file gives it."""
    lines = read(os.path.join(jpeg_source, "simd", "nasm", "jsimdext.inc")).splitlines()
    notice = []
    for line in lines[2:]:
        if line.startswith("; ====="):
            break
        notice.append(line[2:] if line.startswith("; ") else line.lstrip(";"))
    text = "\n".join(notice).strip("\n") + "\n"
    if "This software is provided 'as-is'" not in text:
        sys.exit("make_release.py: no zlib licence in libjpeg-turbo's simd/nasm/jsimdext.inc")
    return text


def plain_tiff(markdown):
    """libtiff's LICENSE.md as plain text: its heading a line, no line-break
    backslashes."""
    text = re.sub(r"^# (.*)$", r"\1", markdown, flags=re.MULTILINE)
    return re.sub(r"\\$", "", text, flags=re.MULTILINE)


def stb_licence(header):
    """The licence text at the end of an stb header: from its line of
    "This software is available under 2 licenses" to the end of the comment."""
    text = read(header)
    start = text.rfind("This software is available under 2 licenses")
    end = text.find("*/", start)
    if start < 0 or end < 0:
        sys.exit("make_release.py: no licence at the end of " + header)
    return text[start:end].rstrip()


def licences(jpeg_source, zlib_source, png_source, reader_sources, mingw_runtime_licence, copyright):
    tiff_source, webp_source, gif_source, exif_source, stb_header = reader_sources
    rule = "=" * 78 + "\n"
    ours = read(os.path.join(HERE, "LICENSE.txt.in")).replace("@COPYRIGHT@", copyright)
    parts = [
        "Licences of Tarnwell and of the libraries built into Tarnwell.exe and tarnwell.com\n",
        rule + ours,
        rule + "libjpeg-turbo (the JPEG coder, linked statically)\n"
        "-------------------------------------------------\n\n"
        "This software is based in part on the work of the Independent JPEG Group.\n\n"
        "Its licences, as libjpeg-turbo's LICENSE.md gives them:\n\n"
        + plain(read(os.path.join(jpeg_source, "LICENSE.md"))).rstrip() + "\n\n"
        "The IJG licence, from libjpeg-turbo's README.ijg:\n\n"
        + section(read(os.path.join(jpeg_source, "README.ijg")), "LEGAL ISSUES") + "\n"
        "The zlib licence of its SIMD extensions, from libjpeg-turbo's\n"
        "simd/nasm/jsimdext.inc:\n\n"
        + zlib_notice(jpeg_source),
        rule + "libpng (the PNG reader, linked statically)\n"
        "------------------------------------------\n\n"
        + read(os.path.join(png_source, "LICENSE")).rstrip() + "\n",
        rule + "zlib (the inflater under libpng and libtiff, linked statically)\n"
        "--------------------------------------------------------------\n\n"
        + read(os.path.join(zlib_source, "LICENSE")).rstrip() + "\n",
        rule + "libtiff (the TIFF reader, linked statically)\n"
        "--------------------------------------------\n\n"
        + plain_tiff(read(os.path.join(tiff_source, "LICENSE.md"))).rstrip() + "\n",
        rule + "libwebp (the WebP reader, linked statically)\n"
        "--------------------------------------------\n\n"
        + read(os.path.join(webp_source, "COPYING")).rstrip() + "\n\n"
        "Its patent grant, from libwebp's PATENTS:\n\n"
        + read(os.path.join(webp_source, "PATENTS")).rstrip() + "\n",
        rule + "giflib (the GIF reader, linked statically)\n"
        "------------------------------------------\n\n"
        + read(os.path.join(gif_source, "COPYING")).rstrip() + "\n",
        rule + "libexif (the EXIF editing, linked statically)\n"
        "----------------------------------------------\n\n"
        "Its source is Debian's libexif source package, built by scripts/setup.\n\n"
        + read(os.path.join(exif_source, "COPYING")).rstrip() + "\n",
        rule + "stb_image_resize (the resampler, compiled in)\n"
        "---------------------------------------------\n\n"
        + stb_licence(stb_header) + "\n",
        rule + "mingw-w64 runtime (start-up code and C runtime helpers, linked statically)\n"
        "--------------------------------------------------------------------------\n\n"
        + read(mingw_runtime_licence).rstrip() + "\n",
        rule + "GCC runtime (libgcc, libstdc++, linked statically)\n"
        "--------------------------------------------------\n\n"
        "Covered by the GNU General Public License version 3 with the GCC Runtime\n"
        "Library Exception 3.1, which allows programs compiled with GCC to be\n"
        "distributed under terms of their own choice.\n",
    ]
    return "\n".join(parts)


def windows_text(text):
    """CRLF line ends, so that every Notepad shows the lines."""
    return text.replace("\r\n", "\n").replace("\n", "\r\n").encode("utf-8")


def write_zip(out, entries, epoch):
    stamp = time.gmtime(max(epoch, 315532800))[:6]  # DOS dates start in 1980
    tmp = out + ".tmp"
    with zipfile.ZipFile(tmp, "w") as z:
        for name, data in entries:
            info = zipfile.ZipInfo(name, date_time=stamp)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 0  # MS-DOS attributes: the same on every host
            info.external_attr = 0x20  # archive bit
            z.writestr(info, data, compresslevel=9)
    os.replace(tmp, out)


def main():
    p = argparse.ArgumentParser()
    for name in ("out", "gui", "cli", "usage", "jpeg-source", "zlib-source", "png-source", "tiff-source",
                 "webp-source", "gif-source", "exif-source", "stb-header", "mingw-runtime-licence", "version",
                 "copyright"):
        p.add_argument("--" + name, required=True)
    p.add_argument("--epoch", type=int, required=True)
    a = p.parse_args()
    with open(a.gui, "rb") as f:
        gui = f.read()
    with open(a.cli, "rb") as f:
        cli = f.read()
    entries = [
        ("Tarnwell.exe", gui),
        ("tarnwell.com", cli),
        ("tarnwell-cli.exe", cli),
        ("README.txt", windows_text(readme(read(a.usage), a.version))),
        ("LICENSES.txt", windows_text(licences(a.jpeg_source, a.zlib_source, a.png_source,
                                               (a.tiff_source, a.webp_source, a.gif_source, a.exif_source,
                                                a.stb_header),
                                               a.mingw_runtime_licence, a.copyright))),
    ]
    write_zip(a.out, entries, a.epoch)


if __name__ == "__main__":
    main()
