"""Runs every Windows test program of the suite once more with Wine's heap
checking (WINEDEBUG=warn+heap) and counts the heap errors that Wine reports.

The programs are the ctest entries that run through the Wine launcher, each
with its own arguments, folder and environment, in a Wine prefix of their
own, so that they can run beside the ordinary run without sharing files.
The long runs (the header model, the endurance cycles, the threads' rounds,
the random host sequences) are shortened here: heap checking makes every
allocation slow. The programs are told, through KIV_HEAP_CHECKING, that heap
checking is on: the endurance test then does not compare heap bytes (freed
blocks are held back for checking), and the names test leaves out http names
(Wine's Internet library deadlocks on the heap's lock under heap checking).
Fails when Wine reports a heap error or a program fails.

Usage: heap_check.py <ctest> <build folder> <prefix> [jobs]
"""
import concurrent.futures
import json
import os
import re
import subprocess
import sys

SELF = "reliability_heap_check"
HEAP_REPORT = re.compile(r":(err|warn):heap:")
# A block the heap could not supply is a refusal that the memory tests ask
# for, not an error of the heap.
REFUSAL = re.compile(r"Could not allocate")
# KIV_HEAP_CHECKING tells the programs what they cannot measure here.
SETTINGS = {"KIV_HEADER_COUNT": "20000", "KIV_ENDURANCE_CYCLES": "300", "KIV_THREAD_ROUNDS": "40",
            "KIV_FUZZ_SEQUENCES": "1000", "KIV_HEAP_CHECKING": "1"}


def programs(ctest, build):
    shown = subprocess.run([ctest, "--show-only=json-v1"], cwd=build, check=True,
                           capture_output=True, text=True).stdout
    for test in json.loads(shown)["tests"]:
        command = test.get("command") or []
        if test["name"] == SELF or not command or not command[0].endswith("wine-run"):
            continue
        properties = {p["name"]: p["value"] for p in test.get("properties", [])}
        yield test["name"], command, properties


def run(name, command, properties, prefix):
    env = dict(os.environ)
    for setting in properties.get("ENVIRONMENT", []):
        key, _, value = setting.partition("=")
        env[key] = value
    env.update(SETTINGS)
    env["WINEPREFIX"] = prefix
    env["WINEDEBUG"] = "warn+heap"
    try:
        done = subprocess.run(command, cwd=properties.get("WORKING_DIRECTORY"), env=env,
                              capture_output=True, text=True, errors="replace",
                              timeout=max(600, properties.get("TIMEOUT", 0)))
    except subprocess.TimeoutExpired:
        return name, [], 0, "timed out"
    output = done.stdout + done.stderr
    lines = [line for line in output.splitlines() if HEAP_REPORT.search(line)]
    reports = [line for line in lines if not REFUSAL.search(line)]
    failure = None if done.returncode == 0 else "exit %d" % done.returncode
    # As ctest judges it: output that the test's failure patterns match fails
    # it whatever the exit status.
    patterns = properties.get("FAIL_REGULAR_EXPRESSION", [])
    if failure is None and any(re.search(pattern, output) for pattern in patterns):
        failure = "output matched a failure pattern"
    return name, reports, len(lines) - len(reports), failure


def main():
    ctest, build, prefix = sys.argv[1:4]
    jobs = int(sys.argv[4]) if len(sys.argv) > 4 else max(1, (os.cpu_count() or 2) // 2)
    found = list(programs(ctest, build))
    errors = 0
    refusals = 0
    failed = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        futures = [pool.submit(run, name, command, properties, prefix) for name, command, properties in found]
        for future in concurrent.futures.as_completed(futures):
            name, reports, refused, failure = future.result()
            errors += len(reports)
            refusals += refused
            for line in reports[:5]:
                print("%s: %s" % (name, line))
            if failure:
                failed.append("%s (%s)" % (name, failure))
    subprocess.run(["wineserver", "-k"], env=dict(os.environ, WINEPREFIX=prefix), check=False)
    print("heap check: %d programs run with WINEDEBUG=warn+heap, %d heap errors, %d blocks refused on purpose, "
          "%d failed%s" % (len(found), errors, refusals, len(failed),
                            (": " + ", ".join(sorted(failed))) if failed else ""))
    return 1 if errors or failed or not found else 0


if __name__ == "__main__":
    sys.exit(main())
