#!/usr/bin/python3
"""--report's figures against an independent S-CIELAB: the bench's own
(bench/quality.py: scipy's filters, scikit-image's CIEDE2000), on photos of
the bench, at both ends of the eye model's range and between.
  report_reference.py PANELCONV"""
import os
import re
import subprocess
import sys
import tempfile

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "bench"))
import quality  # noqa: E402

tool = os.path.abspath(sys.argv[1])
failures = 0
with tempfile.TemporaryDirectory() as work:
    for photo in ["coffee.png", "hubble_deep_field.png"]:
        src = os.path.join(quality.PHOTO_DIR, photo)
        original = quality.read_rgb(src)
        for mode, ppd in [("diffusion", 10), ("best", 20.5), ("ordered", 60)]:
            text = os.path.join(work, "out.txt")
            shown = os.path.join(work, "out.png")
            done = subprocess.run(
                [tool, "--levels", mode, "--pixels-per-degree", str(ppd),
                 "--report", src, text], capture_output=True, text=True, check=True)
            m = re.fullmatch(r"panelconv: report: .*: mean=(\S+) p95=(\S+) ppd=(\S+)\n",
                             done.stderr)
            if not m:
                print(f"FAIL: {photo} {mode}: report {done.stderr!r}")
                failures += 1
                continue
            subprocess.run([tool, "--decode", text, "-o", shown], check=True)
            each = quality.deltaE_ciede2000(quality.scielab_lab(original, ppd),
                                            quality.scielab_lab(quality.read_rgb(shown), ppd))
            want = (float(np.mean(each)), float(np.percentile(each, 95)))
            got = (float(m.group(1)), float(m.group(2)))
            # Two decimals printed; the percentile's rank rule may differ by
            # a neighbour's value.
            if abs(got[0] - want[0]) > 0.006 or abs(got[1] - want[1]) > 0.03:
                print(f"FAIL: {photo} {mode} at {ppd}: report {got}, reference {want}")
                failures += 1
            if float(m.group(3)) != ppd:
                print(f"FAIL: {photo}: ppd={m.group(3)}, want {ppd}")
                failures += 1
print("PASS" if not failures else f"{failures} check(s) failed")
sys.exit(1 if failures else 0)
