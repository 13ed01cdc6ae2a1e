#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
# The sources follow the checked-in .clang-format.
bash "$root/scripts/format.sh"
bash "$root/scripts/build.sh"
cd "$root/build"
# All but the Debian package's test on a clean system (label "package"; see
# docs/developing.md), which takes several minutes of its own.
ctest --output-on-failure --timeout 300 -j "$(nproc)" -LE package
# The fuzz targets: a clang build with sanitizers in build-fuzz, each seed corpus replayed and each
# target fuzzed for BS_FUZZ_SECONDS (28) seconds. BS_FUZZ=0 leaves this step out of a quick run.
if [[ ${BS_FUZZ:-1} != 0 ]]; then
    bash "$root/scripts/fuzz.sh"
fi
