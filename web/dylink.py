#!/usr/bin/python3
"""The page's lazily loaded libraries, as Emscripten side modules.

  dylink.py stubs OUT.js EMSCRIPTEN_SRC LIBRARY=SIDE.wasm...
      A JavaScript library for the main module (--js-library): for every
      function a side module exports, a stub under its name and signature
      that calls it once the page has loaded that module, and until then
      has the core raise "library needed" (panelconv_library_needed), so
      that the page loads it and converts again.
  dylink.py needs OUT.txt SIDE.wasm...
      What the side modules import from the main module's C and C++, as a
      response file of -sEXPORTED_FUNCTIONS.
  dylink.py check CORE.wasm CORE.js
      Fails where the core's table needs a JavaScript function's signature
      that Emscripten did not give it.
  dylink.py uses OUT.txt NM ARCHIVE... -- OBJECT...
      The functions of the ARCHIVEs that the OBJECTs call, as a response
      file of -sEXPORTED_FUNCTIONS for the side module built of them.
"""
import glob
import json
import os
import re
import subprocess
import sys

TYPES = {0x7F: "i", 0x7E: "j", 0x7D: "f", 0x7C: "d"}


def leb(data, i):
    result = shift = 0
    while True:
        b = data[i]
        i += 1
        result |= (b & 0x7F) << shift
        shift += 7
        if b < 0x80:
            return result, i


def name(data, i):
    n, i = leb(data, i)
    return data[i:i + n].decode(), i + n


def sections(path):
    """(types, imports, exports): signatures as Emscripten spells them
    ("vii"); imports as (module, field, kind, signature or None); exported
    functions as {name: signature}."""
    data = open(path, "rb").read()
    assert data[:4] == b"\0asm", path
    i = 8
    types, imports, functions, exports = [], [], [], {}
    imported_functions = 0
    while i < len(data):
        kind = data[i]
        size, i = leb(data, i + 1)
        end = i + size
        if kind == 1:
            count, i = leb(data, i)
            for _ in range(count):
                assert data[i] == 0x60
                n, i = leb(data, i + 1)
                params = [TYPES[data[i + k]] for k in range(n)]
                i += n
                n, i = leb(data, i)
                results = [TYPES[data[i + k]] for k in range(n)]
                i += n
                types.append((results[0] if results else "v") + "".join(params))
        elif kind == 2:
            count, i = leb(data, i)
            for _ in range(count):
                module, i = name(data, i)
                field, i = name(data, i)
                what = data[i]
                i += 1
                sig = None
                if what == 0:
                    t, i = leb(data, i)
                    sig = types[t]
                    imported_functions += 1
                    functions.append(sig)
                elif what == 1:
                    i += 1
                    flags, i = leb(data, i)
                    _, i = leb(data, i)
                    if flags & 1:
                        _, i = leb(data, i)
                elif what == 2:
                    flags, i = leb(data, i)
                    _, i = leb(data, i)
                    if flags & 1:
                        _, i = leb(data, i)
                elif what == 3:
                    i += 2
                imports.append((module, field, what, sig))
        elif kind == 3:
            count, i = leb(data, i)
            for _ in range(count):
                t, i = leb(data, i)
                functions.append(types[t])
        elif kind == 7:
            count, i = leb(data, i)
            for _ in range(count):
                field, i = name(data, i)
                what = data[i]
                index, i = leb(data, i + 1)
                if what == 0:
                    exports[field] = functions[index]
        i = end
    return types, imports, exports


# What Emscripten's loader itself gives every side module.
LOADER = {"memory", "__indirect_function_table", "__stack_pointer", "__memory_base",
          "__table_base"}


def js_library_names(src):
    """The functions Emscripten's own JavaScript libraries define."""
    names = set()
    for path in glob.glob(os.path.join(src, "library*.js")):
        if path.endswith("library_formatString.js"):  # only for a minimal runtime
            continue
        names.update(re.findall(r"^  ([A-Za-z_$][\w$]*): ", open(path).read(), re.M))
    return names


def imported(sides):
    """What the side modules import from the core, without what a module
    gets from the loader or binds within itself."""
    wanted = set()
    for side in sides:
        _, imports, exports = sections(side)
        for module, field, what, _ in imports:
            if field in LOADER or field.startswith("invoke_") or field in exports:
                continue
            wanted.add(field)
    return wanted


def needs(out, sides):
    # The core's own: what it is loaded with, and what a stub calls; and
    # what the modules import, from its C library or from Emscripten's
    # JavaScript (which the stubs pull in, and a side module finds only
    # among the exports).
    wanted = {"malloc", "free", "panelconv_library_needed"} | imported(sides)
    with open(out, "w") as f:
        json.dump(sorted("_" + w for w in wanted), f)


def stubs(out, src, pairs):
    lines = ["// Made by web/dylink.py: the lazily loaded libraries' functions.",
             "mergeInto(LibraryManager.library, {",
             # Embind's own that this Emscripten leaves without the
             # signature a main module's table needs for them (dylink.py
             # check tells of any other).
             "  _emval_new_object__sig: 'i',",
             "  _emval_get_module_property__sig: 'ii',",
             "  _emval_new_array__sig: 'i',"]
    names = []
    for pair in pairs:
        library, side = pair.split("=", 1)
        names.append(library)
        _, _, exports = sections(side)
        for symbol, sig in sorted(exports.items()):
            if symbol.startswith("__") or symbol in ("_initialize",):
                continue
            if "j" in sig:
                sys.exit(f"{side}: {symbol} takes or gives 64 bits ({sig}), which a stub would split")
            args = ", ".join(f"a{k}" for k in range(len(sig) - 1))
            ret = "" if sig[0] == "v" else "return "
            lines.append(f"  {symbol}__deps: ['$panelconvLibrary'],")
            lines.append(f"  {symbol}__sig: '{sig}',")
            lines.append(f"  {symbol}: function({args}) {{ {ret}panelconvLibrary({json.dumps(library)})"
                         f"[{json.dumps(symbol)}]({args}); }},")
    sides = [pair.split("=", 1)[1] for pair in pairs]
    from_js = sorted(imported(sides) & js_library_names(src))
    lines.append(f"  $panelconvLibrary__deps: {json.dumps(['$panelconvLoad'] + from_js)},")
    lines.append("  $panelconvLibrary: function(name) {")
    lines.append("    var loaded = (Module['panelconvLibraries'] || {})[name];")
    lines.append("    if (loaded) return loaded;")
    lines.append("    Module['panelconvNeeded'] = name;")
    lines.append("    Module['_panelconv_library_needed']();")
    lines.append("  },")
    # The page loads a library by its name: lib<name>.wasm beside the core.
    lines.append("  $panelconvLoad__deps: ['$loadDynamicLibrary', '$LDSO'],")
    lines.append("  $panelconvLoad: function(name) {")
    lines.append("    var file = locateFile('lib' + name + '.wasm');")
    lines.append("    return loadDynamicLibrary(file, {loadAsync: true, global: false, nodelete: true})")
    lines.append("      .then(function() {")
    lines.append("        Module['panelconvLibraries'] = Module['panelconvLibraries'] || {};")
    lines.append("        Module['panelconvLibraries'][name] = LDSO.loadedLibsByName[file].module;")
    lines.append("      });")
    lines.append("  },")
    lines.append("});")
    lines.append(f"// libraries: {json.dumps(names)}")
    with open(out, "w") as f:
        f.write("\n".join(lines) + "\n")


def uses(out, nm, archives, objects):
    defined = set()
    for archive in archives:
        for line in subprocess.run([nm, "--defined-only", "-g", archive], capture_output=True,
                                   text=True, check=True).stdout.splitlines():
            parts = line.split()
            if len(parts) == 3 and parts[1] in "TDRBW":
                defined.add(parts[2])
    called = set()
    for obj in objects:
        for line in subprocess.run([nm, "-u", obj], capture_output=True, text=True,
                                   check=True).stdout.splitlines():
            parts = line.split()
            if parts and not line.endswith(":"):
                called.add(parts[-1])
    with open(out, "w") as f:
        json.dump(sorted("_" + s for s in called & defined), f)


def check(core_wasm, core_js):
    """Fails where the core takes the address of a JavaScript function
    without a signature: the page would fail when it starts."""
    _, imports, exports = sections(core_wasm)
    js = open(core_js).read()
    missing = [field for module, field, _, _ in imports
               if module == "GOT.func" and field not in exports
               and not re.search(r"\b_?" + re.escape(field) + r"\.sig=", js)]
    if missing:
        sys.exit(f"{core_js}: no signature for {', '.join(missing)}: add a __sig in dylink.py's stubs")


if __name__ == "__main__":
    command, out, *rest = sys.argv[1:]
    {"check": lambda: check(out, rest[0]),
     "stubs": lambda: stubs(out, rest[0], rest[1:]), "needs": lambda: needs(out, rest),
     "uses": lambda: uses(out, rest[0], rest[1:rest.index("--")],
                          rest[rest.index("--") + 1:])}[command]()
