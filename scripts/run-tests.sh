#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the README's test command, which CI runs
# through .ci/run. Its verdict depends neither on the machine nor on chance: every test sees the
# fonts of tests/fonts/fonts.conf alone, and the fuzz targets run from a fixed seed for a fixed
# time. Fuzzing with other settings is scripts/fuzz.sh, run by hand.
#   BS_FUZZ=0   leaves the fuzz step out of a quick local run
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
# The sources follow the checked-in .clang-format.
bash "$root/scripts/format.sh"
bash "$root/scripts/build.sh"
export FONTCONFIG_FILE="$root/tests/fonts/fonts.conf"
cd "$root/build"
# All but the Debian package's test on a clean system (label "package"; see
# docs/developing.md), which takes several minutes of its own.
ctest --output-on-failure --timeout 300 -j "$(nproc)" -LE package
# The fuzz targets: a clang build with sanitizers in build-fuzz, each seed corpus replayed, then
# each target fuzzed from the same seed for the same number of inputs (about 20 seconds each on a
# machine of 2026), so that every machine runs the very same inputs. Which inputs a seed reaches
# changes with the code the fuzzer sees: a difference the edit control's check meets after a
# change is a real one (the report prints it as a line of fuzz/editcontrol-cases.txt), to be
# fixed or, where it is a fault of QPlainTextEdit's, explained in fuzz/editcontrol-exceptions.txt.
if [[ ${BS_FUZZ:-1} != 0 ]]; then
    BS_FUZZ_SEED=20261215 \
        BS_FUZZ_RUNS="profile_reader:12000 profile_writer:30000 numbers:60000 textstore:2000 editcontrol:6000" \
        bash "$root/scripts/fuzz.sh"
fi
