#!/usr/bin/env python3
"""Pins the bytes of the pictures that resources/make_resources.py draws into
the Windows program, and checks that it stops plainly without Pillow or the
DejaVu fonts.

    check_resources.py MAKE_RESOURCES VERSION [--print]

The drawing depends on Pillow and the fonts, not only on the script: a new
Pillow (resampling, quantization, font rendering) could change the pictures,
and with them the release, without anyone touching the script. A changed hash
fails here instead.

To change a picture deliberately (a new drawing, a new version in the splash
text, a Pillow upgrade): draw the pictures with
`make_resources.py OUTDIR VERSION`
and look at them, then run this script with --print and paste the table it
prints over PINNED below, in the same commit as the change.
"""

import hashlib
import os
import subprocess
import sys
import tempfile

# SHA-256 of every file make_resources.py writes (the splash shows the version).
PINNED = {
    "about_blocks.bmp": "959ae71563cb8e8b808f15a9b5a977a5ab4c3d33778632dafb6c14306418b2ad",
    "about_tarn.bmp": "8c54964f528df941cd95b98a2b1c29d129e9942055e6cd75bd52007f62f6277c",
    "about_well.bmp": "d837d3466de5bde8dc4faeeacfdbfef84bf00b0a834e65c7896fb515e4c8d256",
    "grab.cur": "c4634dea61ed8314660a9f5227c37ffdf330e442da67087f3ba0749e49af7fcf",
    "hand.cur": "c97a9dd890070d07131e78d10beba0cee12af00d5a040230f49c29a90f86211c",
    "small.ico": "d758a879add8e56c8e093623229de648059c99ecc503dc6c9dd87a28c24b86eb",
    "splash.bmp": "e5dae6aad59cdfa3f92db4786d5467966beea8f2aa63c1b33922ed8c49b11bf5",
    "tarnwell.ico": "df62bdb80f5655db45baff41eb9510755cc27d0286f8673d1783e9dffdbe5ccc",
    "tile.bmp": "f37ba62cf29d92cd6a2907b3cb29934c5c1d7dd8b90dfa53acf42b30dabf72d9",
}

# Stand-ins for Pillow put first on the module path: one that is not there at
# all, and one whose fonts cannot be loaded.
FAKE_PILLOWS = {
    "without Pillow": ({"PIL/__init__.py": "raise ImportError('no PIL here')\n"}, "Pillow is missing"),
    "without the fonts": ({
        "PIL/__init__.py": "",
        "PIL/Image.py": "", "PIL/ImageDraw.py": "", "PIL/ImageFilter.py": "",
        "PIL/ImageFont.py": "def truetype(path, size):\n    raise OSError('cannot open resource')\n",
    }, "fonts-dejavu-core"),
}

failures = []


def check(ok, message):
    print(("ok: " if ok else "FAILED: ") + message)
    if not ok:
        failures.append(message)


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def main():
    script, version = sys.argv[1], sys.argv[2]
    print_table = "--print" in sys.argv[3:]
    with tempfile.TemporaryDirectory(prefix="tarnwell-resources-") as work:
        out = os.path.join(work, "drawn")
        run = subprocess.run([sys.executable, script, out, version], capture_output=True, text=True)
        check(run.returncode == 0, f"make_resources.py draws the pictures {run.stderr.strip()}")
        drawn = {name: sha256(os.path.join(out, name)) for name in sorted(os.listdir(out))} if run.returncode == 0 else {}
        check(sorted(drawn) == sorted(PINNED), f"it writes exactly {', '.join(sorted(PINNED))}")
        for name in sorted(PINNED):
            check(drawn.get(name) == PINNED[name], f"{name} has its pinned bytes (drawn: {drawn.get(name)})")
        if print_table:
            print("PINNED = {")
            for name, digest in drawn.items():
                print(f'    "{name}": "{digest}",')
            print("}")

        for case, (files, expected) in FAKE_PILLOWS.items():
            fake = os.path.join(work, case.replace(" ", "-"))
            for relative, text in files.items():
                os.makedirs(os.path.dirname(os.path.join(fake, relative)), exist_ok=True)
                with open(os.path.join(fake, relative), "w", encoding="ascii") as f:
                    f.write(text)
            target = os.path.join(work, "not-drawn")
            env = dict(os.environ, PYTHONPATH=fake)
            run = subprocess.run([sys.executable, script, target, version], capture_output=True, text=True, env=env)
            check(run.returncode != 0 and expected in run.stderr,
                  f"{case}: it stops and says so ({run.returncode}, {run.stderr.strip()!r})")
            check(not os.path.exists(target), f"{case}: it writes nothing")

    print(f"{len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
