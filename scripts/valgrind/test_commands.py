#!/usr/bin/python3
"""test_commands.py TESTS_JSON: the commands 70-valgrind.sh runs under
memcheck, one a line as `DIRECTORY PROGRAM ARGUMENT...` (shell-quoted), from
what `ctest --show-only=json-v1` says ctest runs.  Each GoogleTest program
runs once, whole, and every other test's command as it stands; shell
scripts are not memory-checked."""
import json
import shlex
import sys

seen = []
for test in json.load(open(sys.argv[1]))["tests"]:
    command = test["command"]
    if command[0].endswith("/bash") or command[0].endswith("/sh"):
        continue
    if any(arg.startswith("--gtest_filter") for arg in command):
        command = command[:1]
    directory = next((p["value"] for p in test.get("properties", []) if p["name"] == "WORKING_DIRECTORY"), ".")
    line = shlex.quote(directory) + " " + " ".join(shlex.quote(arg) for arg in command)
    if line not in seen:
        seen.append(line)
print("\n".join(seen))
