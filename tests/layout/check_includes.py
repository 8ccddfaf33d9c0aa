#!/usr/bin/python3
"""The rule of which folder may include which, held over the program's sources:

    check_includes.py ROOT

Every quoted include of a source (.cpp, .h) in the program's folders names
its folder ("files/file_path.h"), and a folder includes only what its row of
RULES allows: whole folders, single headers of other folders, and headers it
may never include although their folder is allowed. <windows.h> is included
only where Win32 is allowed (ui/, and the *_win files of files/ and cli/).
The includes that today's code still makes against the rule are listed, each
as a file and what it includes, in KNOWN_EXCEPTIONS; an exception that is gone
is an error too, so the list only shrinks. Ends with one ctest-style line and
exit status 1 when anything is wrong.
"""

import os
import re
import sys

# The includes that break the rule today, each (file, included header);
# remove each line as its include goes. Nothing new is added here: a new
# include against the rule is a fault of the change that makes it.
KNOWN_EXCEPTIONS = [
    # The window's plain write of a quality's file codes through the coder.
    ("workspace/encode_to_file.cpp", "ratecontrol/jpeg_encoder.h"),
]

# The encode plan: the one header of rate control that the window's folders
# reach. The workspace may also include the ratecontrol/ headers that the
# plan's header itself includes (the types the plan hands out).
PLAN = "ratecontrol/encode_plan.h"
# What the tool may not reach past the plan: the coder and the size search.
CODER_INTERNALS = ["ratecontrol/size_search.h", "ratecontrol/jpeg_encoder.h", "ratecontrol/encode_picture.h"]
PLAN_EXPOSES = "the plan's header and the ratecontrol/ headers it includes"

# folder: (folders it may include whole, single headers of other folders it
# may include, headers of those folders it may not include).
RULES = {
    "files": (["files"], [], []),
    "picture": (["files", "picture"], [], []),
    # Coding into memory: no file calls.
    "ratecontrol": (["picture", "ratecontrol"], [], []),
    "workspace": (["files", "picture", "workspace"], [PLAN_EXPOSES, "resources/resource.h"], []),
    "cli": (["files", "picture", "ratecontrol", "resources", "cli"], [], CODER_INTERNALS),
    "ui": (["files", "picture", "workspace", "resources", "ui"], [PLAN], []),
    "resources": (["resources"], [], []),
}
SOURCE_ENDINGS = (".cpp", ".h")
QUOTED = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
WINDOWS = re.compile(r'^\s*#\s*include\s+<windows\.h>', re.M | re.I)


def win32_allowed(path):
    folder, name = path.split("/", 1)
    stem = os.path.splitext(name)[0]
    return folder == "ui" or (folder in ("files", "cli") and stem.endswith("_win"))


def plan_headers(sources):
    """The plan's header and every ratecontrol/ header it includes, directly or through another."""
    found, todo = set(), [PLAN]
    while todo:
        header = todo.pop()
        if header in found:
            continue
        found.add(header)
        todo += [h for h in QUOTED.findall(sources.get(header, "")) if h.startswith("ratecontrol/")]
    return found


def allowed(path, header, plan):
    folder = path.split("/", 1)[0]
    folders, headers, forbidden = RULES[folder]
    if header in forbidden:
        return False
    if header.split("/", 1)[0] in folders:
        return True
    singles = set(headers)
    if PLAN_EXPOSES in singles:
        singles |= plan
    return header in singles


def violations(sources):
    """Each include against the rule in `sources` ({path: text}), as (file, include, why)."""
    plan = plan_headers(sources)
    found = []
    for path in sorted(sources):
        text = sources[path]
        for header in QUOTED.findall(text):
            if "/" not in header:
                found.append((path, header, "an include of the program names its folder"))
            elif not allowed(path, header, plan):
                found.append((path, header, f"{path.split('/', 1)[0]}/ may not include it"))
        if WINDOWS.search(text) and not win32_allowed(path):
            found.append((path, "<windows.h>", "only ui/ and the *_win files of files/ and cli/ use Win32"))
    return found


def read_sources(root):
    sources = {}
    for folder in RULES:
        for dirpath, _, names in os.walk(os.path.join(root, folder)):
            for name in names:
                if name.endswith(SOURCE_ENDINGS):
                    path = os.path.join(dirpath, name)
                    with open(path, encoding="utf-8") as f:
                        sources[os.path.relpath(path, root).replace(os.sep, "/")] = f.read()
    return sources


def check_rule_itself():
    """The rule's own cases, on made sources: what must pass and what must not."""
    made = {
        "files/a.h": '#include "files/b.h"\n',
        "files/a_win.cpp": "#include <windows.h>\n",
        "picture/p.cpp": '#include "files/a.h"\n#include "ratecontrol/spline.h"\n',
        "ratecontrol/encode_plan.h": '#include "ratecontrol/byte_units.h"\n',
        "workspace/w.cpp": '#include "ratecontrol/encode_plan.h"\n#include "ratecontrol/byte_units.h"\n'
                           '#include "ratecontrol/sampler.h"\n#include "resources/resource.h"\n'
                           '#include "resources/version.h"\n',
        "cli/c.cpp": '#include "ratecontrol/rate_curve.h"\n#include "ratecontrol/size_search.h"\n'
                     '#include "workspace/picture_list.h"\n#include "resources/version.h"\n#include "jpeglib.h"\n',
        "cli/c_posix.cpp": "#include <windows.h>\n",
        "ui/u.cpp": '#include "ratecontrol/encode_plan.h"\n#include "ratecontrol/byte_units.h"\n'
                    '#include "workspace/picture_list.h"\n#include "cli/cli.h"\n#include <windows.h>\n',
    }
    expected = {
        ("picture/p.cpp", "ratecontrol/spline.h"),
        ("workspace/w.cpp", "ratecontrol/sampler.h"),
        ("workspace/w.cpp", "resources/version.h"),
        ("cli/c.cpp", "ratecontrol/size_search.h"),
        ("cli/c.cpp", "workspace/picture_list.h"),
        ("cli/c.cpp", "jpeglib.h"),
        ("cli/c_posix.cpp", "<windows.h>"),
        ("ui/u.cpp", "ratecontrol/byte_units.h"),
        ("ui/u.cpp", "cli/cli.h"),
    }
    got = {(path, header) for path, header, _ in violations(made)}
    return [f"the rule's own case {case}: {'not reported' if case in expected else 'reported'}"
            for case in sorted(got ^ expected)]


def main():
    if len(sys.argv) != 2:
        print("usage: check_includes.py ROOT", file=sys.stderr)
        return 2
    problems = check_rule_itself()
    known = set(KNOWN_EXCEPTIONS)
    found = violations(read_sources(sys.argv[1]))
    for path, header, why in found:
        if (path, header) not in known:
            problems.append(f"{path} includes {header}: {why}")
    for path, header in sorted(known - {(p, h) for p, h, _ in found}):
        problems.append(f"{path} including {header} is listed in KNOWN_EXCEPTIONS but breaks no rule: remove it from the list")
    for problem in problems:
        print(problem)
    print(f"{'100' if not problems else '0'}% tests passed, {1 if problems else 0} tests failed out of 1")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
