#!/usr/bin/env python3
"""Every link of the documentation finds its target: a relative link names
a file of the source tree, and a link to a heading (#anchor) names one that
the page has, as GitHub makes a heading's anchor.

    check_links.py SOURCE_DIR FILE.md ...
"""
import os
import re
import sys

LINK = re.compile(r"\]\(([^)\s]+)\)")
HEADING = re.compile(r"^#{1,6} (.*)$")
FENCE = re.compile(r"^```")


def slug(heading):
    """A heading's anchor as GitHub makes it: lower case, the markup and
    punctuation but hyphens dropped, each blank a hyphen."""
    text = re.sub(r"[`*_]", "", heading.strip()).lower()
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def lines_outside_code(path):
    with open(path, encoding="utf-8") as f:
        inside = False
        for number, line in enumerate(f.read().split("\n"), 1):
            if FENCE.match(line):
                inside = not inside
                continue
            if not inside:
                yield number, line


def anchors(path):
    """The anchors of a page's headings, a repeated one numbered as GitHub
    numbers it."""
    found = set()
    seen = {}
    for _, line in lines_outside_code(path):
        m = HEADING.match(line)
        if not m:
            continue
        base = slug(m.group(1))
        count = seen.get(base, 0)
        seen[base] = count + 1
        found.add(base if count == 0 else "%s-%d" % (base, count))
    return found


def main():
    if len(sys.argv) < 3:
        sys.stderr.write("usage: check_links.py SOURCE_DIR FILE.md ...\n")
        return 2
    problems = []
    links = 0
    for path in sys.argv[2:]:
        for number, line in lines_outside_code(path):
            for target in LINK.findall(line):
                if re.match(r"^[a-z]+://", target) or target.startswith("mailto:"):
                    continue
                links += 1
                file_part, _, anchor = target.partition("#")
                linked = os.path.normpath(os.path.join(os.path.dirname(path), file_part)) \
                    if file_part else path
                where = "%s:%d: %s" % (path, number, target)
                if not os.path.exists(linked):
                    problems.append(where + ": no such file")
                elif anchor and linked.endswith(".md") and anchor not in anchors(linked):
                    problems.append(where + ": no heading #" + anchor)
    for problem in problems:
        print(problem)
    print("%d links in %d pages, %d broken" % (links, len(sys.argv) - 2, len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
