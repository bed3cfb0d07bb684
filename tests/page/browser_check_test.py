#!/usr/bin/env python3
"""The browser check finds what it is for: each fault made in a copy of a
golden page fails it, and the golden page itself passes.

    browser_check_test.py GOLDEN_PAGE

Exit status 77 (skipped) where there is no Chromium.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "browser_check.py")

# A fault a page could have, made by editing a good one, and what the check
# must say of it.
FAULTS = [
    ("markup_from_a_name", lambda p: p.replace("<h1>", "<img src=x onerror=alert(1)><h1>", 1),
     "a request beyond the file"),
    ("script_from_the_network",
     lambda p: p.replace("<h1>", '<script src="https://example.com/x.js"></script><h1>', 1),
     "scripts other than the data block"),
    ("console_error_without_the_policy",
     lambda p: p.replace("<meta http-equiv", '<meta name="x"', 1).replace(
         "<h1>", '<script>console.error("boom")</script><h1>', 1),
     "console error"),
    ("charts_left_out", lambda p: re.sub(r"<svg.*?</svg>\n", "", p, flags=re.S),
     "no chart is drawn"),
    ("chart_of_no_size",
     lambda p: p.replace("<svg \n width=\"900\" height=\"700\"\n viewBox=\"0 0 900 700\"",
                         "<svg width=\"0\" height=\"0\"", 1),
     "has no size"),
    ("direction_mark_in_a_chart",
     lambda p: p.replace("<text>", "<text>\u202e", 1), "a direction mark"),
    ("data_block_not_json",
     lambda p: re.sub(r'(id="memscale-report-data">).*?(</script>)', r"\1{cut\2", p,
                      flags=re.S),
     "the data block is no JSON"),
]


def check(*pages):
    return subprocess.run([sys.executable, CHECK, *pages], capture_output=True, text=True)


def main(golden):
    if shutil.which("chromium") is None and shutil.which("chromium-browser") is None:
        print("browser_check_test: no chromium on PATH: not run")
        return 77
    with open(golden, encoding="utf-8") as f:
        good = f.read()
    failed = False
    with tempfile.TemporaryDirectory(prefix="memscale-browser-test-") as folder:
        pages = []
        for name, make, said in FAULTS:
            page = make(good)
            if page == good:
                print("FAIL %s: the fault was not made" % name)
                failed = True
                continue
            path = os.path.join(folder, name + ".html")
            with open(path, "w", encoding="utf-8") as f:
                f.write(page)
            pages.append((name, path, said))
        result = check(*[path for _, path, _ in pages])
        blocks = re.split(r"^(?=ok   |FAIL )", result.stdout, flags=re.M)
        for name, path, said in pages:
            block = next((b for b in blocks if b.split("\n")[0].endswith(path)), "")
            if not block.startswith("FAIL") or said not in block:
                print("FAIL %s: the check did not say %r:\n%s%s" % (name, said, block,
                                                                   result.stderr))
                failed = True
            else:
                print("ok   %s" % name)
        result = check(golden)
        if result.returncode != 0:
            print("FAIL the golden page:\n" + result.stdout + result.stderr)
            failed = True
        else:
            print("ok   the golden page passes")
    return 1 if failed else 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1]))
