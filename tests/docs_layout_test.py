#!/usr/bin/env python3
"""The guide's map of src/ (docs/DEVELOPING.md, the text block under
Layout: FILE uses HEADER... | nothing) against the code: every file of
src/ is on it, and each uses exactly the project's headers it includes,
its own header aside; no header includes another of the project's.

Usage: docs_layout_test.py SOURCE
"""
import os
import re
import sys


def main():
    source = sys.argv[1]
    with open(os.path.join(source, "docs", "DEVELOPING.md"), encoding="utf-8") as f:
        guide = f.read()
    layout = guide[guide.index("## Layout"):]
    block = re.search(r"^```text\n(.*?)^```$", layout, re.S | re.M).group(1)
    mapped = {}
    for line in block.splitlines():
        name, uses, *headers = line.split()
        if uses != "uses":
            sys.exit("docs_layout_test: not a line of the map: %r" % line)
        mapped[name] = set() if headers == ["nothing"] else set(headers)

    src = os.path.join(source, "src")
    wrong = []
    for name in sorted(os.listdir(src)):
        if not name.endswith((".cpp", ".h")):
            continue
        with open(os.path.join(src, name), encoding="utf-8") as f:
            included = set(re.findall(r'^#include "([^"]+)"', f.read(), re.M))
        if name.endswith(".h"):
            if included:
                wrong.append("%s includes %s: no header includes another" % (name, ", ".join(sorted(included))))
            continue
        stem = name[:-4]
        own = {stem + ".h", "console_pause.h" if stem.startswith("console_pause_") else None}
        if name == "main.cpp":
            own = set()
        uses = included - own
        if name not in mapped:
            wrong.append("%s is not on the guide's map" % name)
        elif uses != mapped.pop(name):
            wrong.append("%s uses %s, not what the map says" % (name, " ".join(sorted(uses)) or "nothing"))
    wrong += ["the map names %s, which src/ does not hold" % name for name in mapped]
    if wrong:
        sys.exit("\n".join(wrong))
    print("docs_layout_test: the guide's map is what src/ includes")


if __name__ == "__main__":
    main()
