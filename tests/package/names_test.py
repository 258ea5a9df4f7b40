#!/usr/bin/python3
"""The CMake package's panelconv_panel_name() gives each picture the array
name panelconv --format c gives it: a table of tricky file names, and every
word the tool's own tables refuse (read from panel/PanelFormats.cpp), each
as a file converted by the tool and named by the CMake function.

    names_test.py PANELCONV PANEL_DATA_MODULE PICTURE SOURCE_ROOT
"""
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

TRICKY = [
    b"logo.png", b"My Logo (2).bmp", b"archive.tar.gz", b"no_extension", b"a__b.png",
    b"logo_.png", b"-x-.png", b"_Reserved.png", b"__init.png", b".png", b"..png", b"...",
    b"a.b.c", b"caf\xc3\xa9.png", b"na\xc3\xafve.png", b"\xff\xfex.png", b"new\nline.png",
    b"tab\there.png", b"2024.png", b"12 frames.gif", b"_2x.png", b"---.png",
    b"\xe2\x98\x83.png", b"x\xe2\x98\x83.png", b"a-_-b.png", b"Main.png", b"mainly.png",
    b"LINUX.png", b"i386x.png", b"stdio.png", b"std17.png", b"std_.png", b"posix2.png",
    b"int_t.png", b"uint_t.png", b"interval_t.png", b"INT_MAX.png", b"INTEGER_MAX.png",
    b"UINTMAX_C.png", b"INTPTR_WIDTH.png", b"INT8_MAXIMUM.png", b"uint8.png",
    b"SIZE_MAXIMUM.png", b"WINT_MIN.png",
    # A file's name holds 255 bytes at most: only the prefix can make it longer.
    b"a" * 251 + b".png", b"a" * 255, b"a" * 253 + b"-b", b"9" + b"a" * 254,
    b"9" + b"a" * 249 + b"_bc",
]


def words_of(source, table):
    """The quoted words of one of PanelFormats.cpp's string tables."""
    match = re.search(table + r"\[\] = \{(.*?)\};", source, re.S)
    if not match:
        sys.exit(f"FAIL: no table {table} in panel/PanelFormats.cpp")
    return [w.encode() for w in re.findall(r'"([^"]*)"', match.group(1))]


def main(panelconv, module, picture, root):
    source = (pathlib.Path(root) / "panel/PanelFormats.cpp").read_text()
    words = [w for table in ("kKeywords", "kStdintMacros", "kHostMacros",
                                                "kMacroStems", "kSharedMacros")
             for w in words_of(source, table)]
    names = TRICKY + [w + b".png" for w in words] + [w + b"_x.png" for w in words]
    work = pathlib.Path(tempfile.mkdtemp())
    try:
        paths = []
        for i, name in enumerate(names):
            folder = work / str(i)  # each its own folder: names may repeat by case
            folder.mkdir()
            path = os.fsencode(folder) + b"/" + name
            shutil.copyfile(picture, path)
            paths.append(path)

        script = [b"include([==[" + os.fsencode(module) + b"]==])", b'set(out "")']
        for path in paths:
            script.append(b"panelconv_panel_name(name [==[" + path + b"]==])")
            script.append(b'string(APPEND out "${name}\\n")')
        script.append(b"file(WRITE [==[" + os.fsencode(work / "names.txt") + b']==] "${out}")')
        (work / "names.cmake").write_bytes(b"\n".join(script) + b"\n")
        subprocess.run(["cmake", "-P", work / "names.cmake"], check=True)
        by_cmake = (work / "names.txt").read_bytes().split(b"\n")[:-1]

        faults = 0
        for path, cmake_name in zip(paths, by_cmake, strict=True):
            c = subprocess.run([panelconv, "--format", "c", path, "-"], capture_output=True,
                               check=True).stdout
            tool_name = re.search(rb"^#define (\w+)_WIDTH 98$", c, re.M).group(1)
            if tool_name != cmake_name:
                print(f"FAIL: {path!r}: panelconv names it {tool_name!r}, "
                      f"panelconv_panel_name {cmake_name!r}")
                faults += 1
        print(f"{len(paths)} file names, {faults} differ")
        return 1 if faults else 0
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
