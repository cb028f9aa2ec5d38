#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Validates one zepctl --json document (standard input) against the
envelope schema and, when its data is not null, the subcommand's schema.
  validate.py SCHEMA_DIR SCHEMA_NAME|-
Prints each violation and exits 1 when there is one."""
import json
import sys

import jsonschema


def load(folder, name):
    with open(f"{folder}/{name}.schema.json", encoding="utf-8") as f:
        return json.load(f)


def main():
    folder, name = sys.argv[1], sys.argv[2]
    doc = json.load(sys.stdin)
    problems = []
    checks = [(load(folder, "envelope"), doc)]
    if name != "-" and doc.get("data") is not None:
        checks.append((load(folder, name), doc["data"]))
    for schema, instance in checks:
        jsonschema.Draft202012Validator.check_schema(schema)
        validator = jsonschema.Draft202012Validator(schema)
        for error in validator.iter_errors(instance):
            problems.append(f"{schema['title']}: {'/'.join(map(str, error.path))}: {error.message}")
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
