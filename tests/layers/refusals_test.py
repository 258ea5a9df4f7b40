#!/usr/bin/python3
"""Every refusal is worded in base/Refusals.h: no reader, writer or option
check gives a sentence of its own. Reads the sources of the layers below
the faces and the command line, and names every refusal raised with a
string literal for its reason, and every row of the table that nothing
gives any more.

    refusals_test.py SOURCE_ROOT
"""
import pathlib
import re
import sys

# The layers below the faces, and the faces' own C++ (the window, the
# command line, the page's core); not vcl/, whose form reader speaks to
# this program's developers about its own embedded forms.
FOLDERS = ["base", "panel", "codecs", "conversion", "cli", "ui", "web"]
# A refusal's reason given as a literal: the reason's place in each way a
# refusal is raised, up to the end of its statement.
# The first of two arguments: anything but a comma outside parentheses.
FIRST = r'[^,;()]*(?:\([^()]*\)[^,;()]*)*'
RAISES = [
    r'\bE(?:Read|Write)Error\s*\(' + FIRST + r',\s*"',
    r'\bUsageError\s*\{\s*(?:String\s*\(\s*)?"',
    r'\bPrepareOptionError\s*\(\s*"',
    r'\bException\s*\(\s*"',
    r'\bPanel(?:Data|Text)Error\s*\(' + FIRST + r'(?:,' + FIRST + r')*,\s*"',
    r'\b(?:Fail|FailHere|Refuse|fail|unreadable)\s*\((?:' + FIRST + r',)?\s*(?:String\s*\(\s*)?"',
    r'\bpng_error\s*\(\s*\w+\s*,\s*"',
    r'\bPanelNameProblem[^;]*return\s*"',
]


def main(root):
    found = []
    for folder in FOLDERS:
        for path in sorted((pathlib.Path(root) / folder).rglob("*")):
            if path.suffix not in (".cpp", ".h") or path.name == "Refusals.h":
                continue
            text = path.read_text(encoding="utf-8")
            # Comments say why, and may quote a sentence.
            code = re.sub(r"//[^\n]*", lambda m: " " * len(m.group()), text)
            for pattern in RAISES:
                for m in re.finditer(pattern, code, re.S):
                    line = code.count("\n", 0, m.start()) + 1
                    found.append(f"{path.relative_to(root)}:{line}: {m.group().strip()[:70]}")
    for f in found:
        print("a refusal worded outside base/Refusals.h:", f)
    table = (pathlib.Path(root) / "base" / "Refusals.h").read_text(encoding="utf-8")
    enum = table[table.index("enum class Refusal"):table.index("  Count\n")]
    given = set()
    for folder in FOLDERS + ["vcl", "app"]:
        for path in (pathlib.Path(root) / folder).rglob("*"):
            if path.suffix in (".cpp", ".h") and path.name != "Refusals.h":
                given.update(re.findall(r"Refusal::(\w+)", path.read_text(encoding="utf-8")))
    unused = [n for n in re.findall(r"^\s+(\w+),", enum, re.M) if n not in given]
    for n in unused:
        print("a row of base/Refusals.h that nothing gives:", n)
    return 1 if found or unused else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
