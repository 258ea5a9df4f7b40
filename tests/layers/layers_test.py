#!/usr/bin/python3
"""The layers' order, read off the #include lines of every source: a layer
includes only itself and the layers below it, Qt's headers appear only in
the windows' half of vcl/, the window's unit and dialogs (ui/), the window
program and the tests, and each C library only in the layer that wraps it.

    layers_test.py SOURCE_ROOT
"""
import os
import pathlib
import re
import sys

# What each layer may include besides itself, lowest layer first.
ALLOWED = {
    "base": set(),
    "panel": {"base"},
    "codecs": {"base"},
    "vclcore": {"base", "codecs"},
    "vcl": {"base", "vclcore"},
    "prepare": {"base", "panel"},
    "conversion": {"base", "panel", "codecs", "vclcore", "prepare"},
    # The window reads pictures and prepares them as the command line does.
    "ui": {"base", "panel", "codecs", "vclcore", "vcl", "prepare", "conversion"},
    "cli": {"base", "panel", "codecs", "vclcore", "prepare", "conversion"},
    "app": {"base", "vclcore", "vcl", "ui"},
    "fuzz": {"base", "panel", "codecs", "vclcore", "prepare", "conversion"},
    "bench": {"base", "panel", "codecs", "vclcore", "prepare", "conversion", "web"},
    "web": {"base", "panel", "codecs", "prepare", "conversion"},
    # Projects of their own, which use panelconv only as a program.
    "examples": set(),
    "tests": {"base", "panel", "codecs", "vclcore", "vcl", "prepare", "conversion", "ui", "cli",
              "web"},
}
# Folders that hold two layers: each file is named in one of them.
SPLIT = {
    "vcl": {
        "vclcore": {"Classes", "FormReader", "FormText", "Graphics"},
        "vcl": {"Controls", "Dialogs", "ExtCtrls", "Forms", "NoSettings", "NoSettingsPosix",
                "NoSettingsWindows", "QtColor", "StdCtrls"},
    },
    "conversion": {
        "prepare": {"Prepare", "Placements", "Resample", "ResampleProbe"},
        "conversion": {"Conversion", "Preview", "PanelPass", "PanelDataFile"},
    },
}
# System headers only some layers may use.
RESTRICTED = [
    # The window's own dialogs (ui/) are Qt widgets too.
    (re.compile(r"Q[A-Za-z]+(/|$)|Qt"), "Qt", {"vcl", "ui", "app", "tests"}),
    (re.compile(r"png\.h$"), "libpng", {"codecs"}),
    (re.compile(r"j(peglib|error|morecfg|config)\.h$"), "libjpeg", {"codecs"}),
    (re.compile(r"gif_lib\.h$"), "giflib", {"codecs"}),
    (re.compile(r"webp/"), "libwebp", {"codecs"}),
    (re.compile(r"lcms2(_plugin)?\.h$"), "LittleCMS", {"codecs"}),
    (re.compile(r"zlib\.h$"), "zlib", {"codecs"}),
    (re.compile(r"stb/"), "stb", {"prepare"}),
    (re.compile(r"gtest/|gmock/"), "GoogleTest", {"tests"}),
    (re.compile(r"benchmark/"), "Google Benchmark", {"bench"}),
]
SKIPPED = {"build", "tests/data", "fuzz/seeds", ".git"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def layer_of(root, path):
    """The layer a file of the tree belongs to; "unplaced" for one the table misses."""
    parts = path.relative_to(root).parts
    folder = parts[0]
    if folder in SPLIT:
        stem = path.name.split(".")[0]
        for layer, stems in SPLIT[folder].items():
            if stem in stems:
                return layer
        return "unplaced"
    if folder in ALLOWED:
        return folder
    return "unplaced"


def main(root):
    root = pathlib.Path(root).resolve()
    faults = []
    sources = []
    for folder, subfolders, files in os.walk(root):
        here = pathlib.Path(folder)
        subfolders[:] = [d for d in subfolders
                         if (here / d).relative_to(root).as_posix() not in SKIPPED]
        sources += [here / f for f in files if f.endswith((".h", ".c", ".cpp"))]
    for path in sorted(sources):
        relative = path.relative_to(root).as_posix()
        layer = layer_of(root, path)
        if layer == "unplaced":
            faults.append(f"{relative}: not in the table of layers (tests/layers/layers_test.py)")
            continue
        for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            kind, name = match.groups()
            shown = f"<{name}>" if kind == "<" else f'"{name}"'
            where = f"{relative}:{number}: {layer} includes {shown}"
            if kind == "<":
                for pattern, what, users in RESTRICTED:
                    if pattern.match(name) and layer not in users:
                        faults.append(f"{where}: {what} belongs to {', '.join(sorted(users))}")
                continue
            # Beside the including file first, then from the top of the tree.
            target = next((c for c in (path.parent / name, root / name) if c.is_file()), None)
            if target is None:
                continue  # generated in the build folder, for this file's own target
            target_layer = layer_of(root, target.resolve())
            if target_layer != layer and target_layer not in ALLOWED[layer]:
                faults.append(f"{where}: {target_layer} is not below {layer}")
    for fault in faults:
        print(fault)
    print(f"{len(sources)} sources read, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "."))
