#!/usr/bin/env python3
"""Validates memscale-report's documents against the JSON Schemas of
docs/formats, with a real validator (python3-jsonschema).

Each argument is a saved document (.json), a golden file (.txt) whose
standard output is one, or a page (.html) with its saved results in its data
block; golden files whose output is not JSON are passed over. A document is held to the schema its "format" names; one that names
none, or a format with no schema, fails. Every error is named with the
file and the place in the document.

    check_schemas.py FORMATS_DIR FILE ...
"""
import glob
import json
import os
import sys

try:
    import jsonschema
except ImportError as e:
    sys.stderr.write("check_schemas.py: %s: install python3-jsonschema\n" % e)
    sys.exit(2)
try:
    import referencing  # jsonschema 4.18 and later
except ImportError:
    referencing = None  # Debian 12's 4.10 resolves references by a store

PREFIX = "memscale-report-"
# Where a page holds its saved results.
PAGE_DATA = '<script type="application/json" id="memscale-report-data">'


def load_schemas(formats_dir):
    """The validators by format name, with the shared definitions registered."""
    schemas = {}
    for path in sorted(glob.glob(os.path.join(formats_dir, "*.schema.json"))):
        with open(path, encoding="utf-8") as f:
            schema = json.load(f)
        jsonschema.Draft202012Validator.check_schema(schema)
        schemas[os.path.basename(path)[:-len(".schema.json")]] = schema
    by_id = {schema["$id"]: schema for schema in schemas.values()}

    def validator(schema):
        if referencing is not None:
            registry = referencing.Registry().with_resources(
                (uri, referencing.Resource.from_contents(s)) for uri, s in by_id.items())
            return jsonschema.Draft202012Validator(schema, registry=registry)
        resolver = jsonschema.RefResolver.from_schema(schema, store=by_id)
        return jsonschema.Draft202012Validator(schema, resolver=resolver)

    return {PREFIX + name: validator(schema)
            for name, schema in schemas.items() if name != "definitions"}


def document_of(path):
    """The JSON document a file holds, or None for a golden file whose
    standard output is not JSON."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    if path.endswith(".txt"):
        if "--- standard output\n" not in text:
            return None
        text = text.split("--- standard output\n", 1)[1].split("--- standard error\n", 1)[0]
        if not text.startswith("{"):
            return None
        document = json.loads(text)
        return document if isinstance(document, dict) and "format" in document else None
    if path.endswith(".html"):
        if text.count(PAGE_DATA) != 1:
            raise ValueError("%s: not one data block" % path)
        return json.loads(text.split(PAGE_DATA, 1)[1].split("</script>", 1)[0])
    return json.loads(text)


def main():
    if len(sys.argv) < 3:
        sys.stderr.write("usage: check_schemas.py FORMATS_DIR FILE ...\n")
        return 2
    validators = load_schemas(sys.argv[1])
    problems = 0
    checked = 0
    for path in sys.argv[2:]:
        document = document_of(path)
        if document is None:
            continue
        checked += 1
        kind = document.get("format") if isinstance(document, dict) else None
        validator = validators.get(kind)
        if validator is None:
            print("%s: no schema for format %r" % (path, kind))
            problems += 1
            continue
        for error in sorted(validator.iter_errors(document), key=lambda e: list(e.absolute_path)):
            where = "".join("[%d]" % p if isinstance(p, int) else "." + p
                            for p in error.absolute_path)
            print("%s: %s%s: %s" % (path, kind, where, error.message[:300]))
            problems += 1
    print("%d documents checked against their schemas, %d errors" % (checked, problems))
    return 1 if problems or checked == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
