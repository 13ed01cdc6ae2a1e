#!/bin/bash
# Runs as root inside the clean Debian 12 root that clean-system.sh --test-command makes: installs
# the named packages (none, or a desktop's fonts and services), then runs the README's test
# command in the clone RUNS times in a row. Fails when a run fails or when any test was skipped,
# since after the test command's own install step nothing may be skipped.
#   test-command-in-root.sh CLONE RUNS [PACKAGE...]
# The logs (the command's and CTest's of each run) are written beside this script.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
clone=$1 runs=$2
shift 2
export DEBIAN_FRONTEND=noninteractive LC_ALL=C.UTF-8
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin

if (($# > 0)); then
    echo "--- installing $*"
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "$@" >"$here/packages.log" 2>&1 || {
        tail -n 30 "$here/packages.log"
        echo "FAIL: apt-get install $* failed"
        exit 1
    }
fi

cd "$clone"
for ((run = 1; run <= runs; run++)); do
    log=$here/run-$run.log
    echo "--- run $run of $runs: bash scripts/run-tests.sh"
    start=$SECONDS
    if ! bash scripts/run-tests.sh >"$log" 2>&1; then
        tail -n 80 "$log"
        echo "FAIL: run $run of the test command failed ($((SECONDS - start)) s; $log)"
        exit 1
    fi
    cp build/Testing/Temporary/LastTest.log "$here/ctest-run-$run.log"
    grep -E '^[0-9]+% tests passed|^fuzz: all targets' "$log" || true
    # Tests that CTest skipped, and cases that a fault or end-to-end script skipped within a test
    # that passed ("SKIP: why", "SKIP  case: why"; only CTest's log holds them). QtTest's own
    # skips ("SKIP   :") are cases that cannot run as root or are known differences.
    skipped=$(grep -hE '\*\*\*Skipped|^SKIP(: |  [^ ])' "$log" build/Testing/Temporary/LastTest.log || true)
    if [[ -n $skipped ]]; then
        echo "$skipped"
        echo "FAIL: run $run skipped the tests above"
        exit 1
    fi
    echo "--- run $run passed in $((SECONDS - start)) s, nothing skipped"
done
