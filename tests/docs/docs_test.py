#!/usr/bin/env python3
"""The documentation's checks find what they are there to find: an example
gone stale, a link that leads nowhere, and a document its schema does not
hold.

    docs_test.py SOURCE_DIR
"""
import copy
import json
import os
import subprocess
import sys
import tempfile
import unittest

SOURCE = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "../..")
HERE = os.path.join(SOURCE, "tests", "docs")
FORMATS = os.path.join(SOURCE, "docs", "formats")
FIXTURES = os.path.join(SOURCE, "tests", "report", "fixtures")


def run(script, *args):
    return subprocess.run([sys.executable, os.path.join(HERE, script)] + list(args),
                          capture_output=True, text=True)


GOLDEN = """$ memscale-report three.txt
exit status 0
--- standard output
memscale-report: 3 runs, 3 complete

 N  GB/s
 1  88.30
 2 129.06

note: aggregate bandwidth stops growing at N = 2
--- standard error
"""


class Examples(unittest.TestCase):
    """A page's example against a golden file, by cases."""

    CASES = [
        # (name, the block after its command line, whether it passes)
        ("whole", ["memscale-report: 3 runs, 3 complete", "", " N  GB/s", " 1  88.30",
                   " 2 129.06", "", "note: aggregate bandwidth stops growing at N = 2"], True),
        ("elided in the middle", ["memscale-report: 3 runs, 3 complete", "[…]",
                                  "note: aggregate bandwidth stops growing at N = 2"], True),
        ("elided at the end", ["memscale-report: 3 runs, 3 complete", "", " N  GB/s", "[…]"], True),
        ("a figure gone stale", ["memscale-report: 3 runs, 3 complete", "", " N  GB/s",
                                 " 1  88.31", "[…]"], False),
        ("a line the output lacks", ["memscale-report: 3 runs, 3 complete", "[…]", "note: gone"],
         False),
        ("parts out of order", ["[…]", " 2 129.06", "[…]", " 1  88.30", "[…]"], False),
        ("cut short with no elision", ["memscale-report: 3 runs, 3 complete"], False),
    ]

    def check(self, page_text, golden_text=GOLDEN):
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, "three.txt"), "w", encoding="utf-8") as f:
                f.write(golden_text)
            page = os.path.join(folder, "page.md")
            with open(page, "w", encoding="utf-8") as f:
                f.write(page_text)
            return run("check_examples.py", folder, page)

    def test_blocks(self):
        for name, block, passes in self.CASES:
            with self.subTest(name):
                page = "# A page\n\n<!-- golden: three -->\n```\n$ memscale-report three.txt\n" + \
                       "\n".join(block) + "\n```\n"
                result = self.check(page)
                self.assertEqual(result.returncode == 0, passes, result.stdout)

    def test_another_command_is_named(self):
        result = self.check("<!-- golden: three -->\n```\n$ memscale-report --csv three.txt\n```\n")
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("is not the golden file's", result.stdout)

    def test_a_missing_golden_file_and_a_marker_without_a_block(self):
        for page in ["<!-- golden: gone -->\n```\n$ memscale-report x\n```\n",
                     "<!-- golden: three -->\nsome text\n"]:
            with self.subTest(page):
                self.assertNotEqual(self.check(page).returncode, 0)

    def test_a_page_without_examples_checks_nothing(self):
        self.assertNotEqual(self.check("# A page\n").returncode, 0)


class Links(unittest.TestCase):
    """A page's links against the pages beside it, by cases."""

    CASES = [
        # (name, the link, whether it passes)
        ("a page", "[other](other.md)", True),
        ("a heading of it", "[opts](other.md#--repeat-k)", True),
        ("a heading repeated", "[second](other.md#exit-status-1)", True),
        ("a heading of the page itself", "[up](#a-page)", True),
        ("a page gone", "[gone](gone.md)", False),
        ("a heading gone", "[opts](other.md#--repeat-n)", False),
        ("a web page", "[web](https://example.org/x.md)", True),
    ]

    def test_links(self):
        other = "# Other\n\n#### `--repeat K`\n\n## Exit status\n\n## Exit status\n\n" \
                "```\n## not a heading\n```\n"
        for name, link, passes in self.CASES:
            with self.subTest(name):
                with tempfile.TemporaryDirectory() as folder:
                    with open(os.path.join(folder, "other.md"), "w", encoding="utf-8") as f:
                        f.write(other)
                    page = os.path.join(folder, "page.md")
                    with open(page, "w", encoding="utf-8") as f:
                        f.write("# A page\n\nSee " + link + ".\n\n```\n[in code](gone.md)\n```\n")
                    result = run("check_links.py", folder, page)
                    self.assertEqual(result.returncode == 0, passes, result.stdout)


def field(document, path):
    """The object holding the last key of path, and that key."""
    for key in path[:-1]:
        document = document[key]
    return document, path[-1]


class Schemas(unittest.TestCase):
    """A saved document, changed as a faulty writer would change it, fails
    its schema; as written, it passes."""

    def changed(self, fixture, change):
        with open(os.path.join(FIXTURES, fixture), encoding="utf-8") as f:
            document = json.load(f)
        document = copy.deepcopy(document)
        change(document)
        return document

    def validate(self, document):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "doc.json")
            with open(path, "w", encoding="utf-8") as f:
                json.dump(document, f)
            return run("check_schemas.py", FORMATS, path)

    def test_faults(self):
        def set_to(path, value):
            def change(d):
                holder, key = field(d, path)
                holder[key] = value
            return change

        def remove(path):
            def change(d):
                holder, key = field(d, path)
                del holder[key]
            return change

        cases = [
            ("as written", "eight_cpus.json", lambda d: None, True),
            ("a time as text", "eight_cpus.json", set_to(["runs", 0, "ms", 0], "699"), False),
            ("a negative time", "eight_cpus.json", set_to(["runs", 0, "ms", 0], -1), False),
            ("a field no reader knows", "eight_cpus.json", set_to(["machine", "colour"], "red"),
             False),
            ("the machine left out", "eight_cpus.json", remove(["machine"]), False),
            ("a share above 1", "eight_cpus.json", set_to(["machine", "steal_share"], 1.5), False),
            ("a share not told", "eight_cpus.json", set_to(["machine", "steal_share"], None), True),
            ("a newer version", "eight_cpus.json", set_to(["format_version"], 2), False),
            ("another format", "eight_cpus.json", set_to(["format"], "memscale-report-x"), False),
            ("a sweep point's gbps null", "sweep_two_cpus.json",
             set_to(["scaling", "points", 0, "gbps"], None), False),
            ("a latency figure as text", "latency_two_cpus.json",
             set_to(["latency", "at_rest", 0, "ns"], "1.2"), False),
            ("a comparison's set without its label", "configs_15_cpus.json",
             remove(["sets", 0, "label"]), False),
        ]
        for name, fixture, change, passes in cases:
            with self.subTest(name):
                result = self.validate(self.changed(fixture, change))
                self.assertEqual(result.returncode == 0, passes, result.stdout)


if __name__ == "__main__":
    unittest.main()
