#!/usr/bin/env bash
# Every test of a build carries exactly one tier label: quick, pty, window,
# wine, package or fuzz (see HACKING.md, "Tests in tiers").
#
#   check-tiers.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: check-tiers.sh BUILD_DIR}
ctest --test-dir "$build" --show-only=json-v1 | python3 -c '
import json, sys
tiers = {"quick", "pty", "window", "wine", "package", "fuzz"}
wrong = []
tests = json.load(sys.stdin)["tests"]
for test in tests:
    labels = []
    for prop in test.get("properties", []):
        if prop["name"] == "LABELS":
            labels = prop["value"]
    if len(tiers.intersection(labels)) != 1:
        wrong.append("%s: %s" % (test["name"], labels or "no label"))
for line in wrong:
    print("not in one tier:", line)
print(f"{len(tests)} tests, each in one tier" if not wrong else f"{len(wrong)} of {len(tests)} tests not in one tier")
sys.exit(1 if wrong else 0)
'
