#!/usr/bin/env python3
"""Holds every example of the documentation to the golden file it shows.

An example is a fenced block right after a line

    <!-- golden: NAME -->

and shows tests/app/golden/NAME.txt: its first line is the golden file's
command line ("$ memscale-report ..."), the rest that command's standard
output. A line "[…]" in the block stands for lines left out. A block that
no longer matches its golden file, a golden file that is missing, or a
marker with no block after it is named with its file and line.

    check_examples.py GOLDEN_DIR FILE.md ...
"""
import os
import re
import sys

MARKER = re.compile(r"^<!-- golden: ([a-z0-9_]+) -->$")
ELIDED = "[…]"


def golden_parts(path):
    """The command line and the standard output's lines of a golden file."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    command = lines[0]
    start = lines.index("--- standard output") + 1
    end = lines.index("--- standard error", start)
    while end > start and lines[end - 1] == "":
        end -= 1  # the output's last line end
    return command, lines[start:end]


def find(segment, lines, start):
    """Where segment first lies in lines from start on, or -1."""
    for at in range(start, len(lines) - len(segment) + 1):
        if lines[at:at + len(segment)] == segment:
            return at
    return -1


def matches(block, output):
    """Whether block, with its elisions, shows output: the parts between
    "[…]" lines in order, the first at the start and the last at the end
    unless an elision stands there."""
    segments = [[]]
    for line in block:
        if line == ELIDED:
            segments.append([])
        else:
            segments[-1].append(line)
    if len(segments) == 1:
        return block == output
    if output[:len(segments[0])] != segments[0]:
        return False
    at = len(segments[0])
    for segment in segments[1:-1]:
        found = find(segment, output, at)
        if found < 0:
            return False
        at = found + len(segment)
    last = segments[-1]
    return len(output) - len(last) >= at and output[len(output) - len(last):] == last


def first_difference(block, output):
    for i, line in enumerate(block):
        if line == ELIDED:
            return "at an elision (the parts around it are not found in order)"
        if i >= len(output) or output[i] != line:
            shown = output[i] if i < len(output) else "(end of output)"
            return "line %d of the block: %r, the golden file has %r" % (i + 2, line, shown)
    return "the golden file goes on past the block"


def check(golden_dir, path):
    """The problems of one page, and how many examples it holds."""
    problems = []
    examples = 0
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    i = 0
    while i < len(lines):
        m = MARKER.match(lines[i])
        if not m:
            i += 1
            continue
        where = "%s:%d" % (path, i + 1)
        name = m.group(1)
        if i + 1 >= len(lines) or not lines[i + 1].startswith("```"):
            problems.append("%s: golden %s has no fenced block right after it" % (where, name))
            i += 1
            continue
        end = i + 2
        while end < len(lines) and lines[end] != "```":
            end += 1
        block = lines[i + 2:end]
        i = end + 1
        examples += 1
        golden = os.path.join(golden_dir, name + ".txt")
        if not os.path.exists(golden):
            problems.append("%s: no golden file %s" % (where, golden))
            continue
        command, output = golden_parts(golden)
        if not block or block[0] != command:
            problems.append("%s: the block's command %r is not the golden file's %r"
                            % (where, block[0] if block else "", command))
        elif not matches(block[1:], output):
            problems.append("%s: the block is not %s's output: %s"
                            % (where, name, first_difference(block[1:], output)))
    return problems, examples


def main():
    if len(sys.argv) < 3:
        sys.stderr.write("usage: check_examples.py GOLDEN_DIR FILE.md ...\n")
        return 2
    golden_dir = sys.argv[1]
    problems = []
    examples = 0
    for path in sys.argv[2:]:
        found, count = check(golden_dir, path)
        problems += found
        examples += count
    for problem in problems:
        print(problem)
    print("%d examples in %d pages, %d not their golden file's"
          % (examples, len(sys.argv) - 2, len(problems)))
    return 1 if problems or examples == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
