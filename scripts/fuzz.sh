#!/usr/bin/env bash
# Builds the program and its fuzz targets with clang, libFuzzer and the address and
# undefined-behaviour sanitizers into build-fuzz/, then for each target replays its seed corpus
# (fuzz/corpus/<target>/) and fuzzes it for a bounded time.
#
#   scripts/fuzz.sh [TARGET...]     profile_reader profile_writer numbers textstore editcontrol
#                                   when none given
#
#   BS_FUZZ_SECONDS   seconds of fuzzing per target after the replay (default 28, over two minutes
#                     for the five targets; 0 only replays)
#   BS_FUZZ_RUNS      in place of a time, the number of inputs each named target runs after the
#                     replay ("profile_reader:10000 numbers:60000 ..."; a target not named is
#                     fuzzed for BS_FUZZ_SECONDS), so that with a seed every machine, fast or
#                     slow, runs the very same inputs
#   BS_FUZZ_SEED      the fuzzer's random seed (a number above 0), so that a run can be repeated:
#                     the same seed explores the same inputs from the seed corpus alone (for a
#                     time, a slower machine fewer of them; for BS_FUZZ_RUNS inputs, the same on
#                     every machine, as the test command runs it); unset, each run picks its own
#                     and goes on from what earlier runs found
#   BS_FUZZ_REPLAY    targets (blank-separated) whose seed corpus is only replayed, not fuzzed
#   BS_ORACLE_KNOWN   1 to have editcontrol apply also the operations that meet a known difference
#                     of the edit control still being fixed (they are left out by default)
#
# Inputs the fuzzer finds go to build-fuzz/corpus/<target>/, never into the committed seeds; a
# crash is saved as build-fuzz/artifacts/<target>-crash-<hash>, and the target's log is in
# build-fuzz/logs/<target>.log. Replay a saved input with: build-fuzz/fuzz/fuzz_<target> FILE
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

seconds=${BS_FUZZ_SECONDS:-28}
if ! [[ $seconds =~ ^[0-9]+$ ]]; then
    echo "BS_FUZZ_SECONDS must be a whole number of seconds" >&2
    exit 2
fi
targets=("$@")
if ((${#targets[@]} == 0)); then
    targets=(profile_reader profile_writer numbers textstore editcontrol)
fi

same_addresses=()
generator=()
if command -v ninja >/dev/null && [[ ! -f build-fuzz/Makefile ]]; then
    generator=(-G Ninja)
fi
cmake -S . -B build-fuzz "${generator[@]}" -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRACKENSCRIBE_FUZZ=ON -DBUILD_TESTING=OFF \
    -DBRACKENSCRIBE_BENCH=OFF >/dev/null
# Everything, not only the targets: the whole program must build with clang too.
cmake --build build-fuzz --parallel "$(nproc)"

mkdir -p build-fuzz/artifacts build-fuzz/logs
if ((seconds > 0)); then
    limit=(-max_total_time="$seconds")
else
    limit=(-runs=0)
fi
seed=()
if [[ -n ${BS_FUZZ_SEED:-} ]]; then
    if ! [[ $BS_FUZZ_SEED =~ ^[1-9][0-9]*$ ]]; then
        echo "BS_FUZZ_SEED must be a whole number above 0" >&2
        exit 2
    fi
    # The fuzzer reads its corpus folder again every second, which would let time change its
    # course; and it takes the operands of comparisons as words to try, some of which are the
    # machine's (the memory available when a file is loaded, a file's inode, pointers).
    seed=(-seed="$BS_FUZZ_SEED" -reload=0 -use_cmp=0)
    # The toolkit's hashes take a random seed of their own, which would change the coverage the
    # fuzzer follows from run to run.
    export QT_HASH_SEED=0
    # Hashes of pointers (the toolkit's, inlined into the instrumented code) would change the
    # coverage too: the addresses of the process are not randomised where the system allows it.
    if setarch "$(uname -m)" -R true 2>/dev/null; then
        same_addresses=(setarch "$(uname -m)" -R)
    fi
fi
export UBSAN_OPTIONS=print_stacktrace=1
# The fonts of the tests, whatever the machine has (tests/fonts/fonts.conf).
export FONTCONFIG_FILE="$root/tests/fonts/fonts.conf"
failed=()
for target in "${targets[@]}"; do
    program="build-fuzz/fuzz/fuzz_$target"
    seeds="fuzz/corpus/$target"
    if [[ ! -x $program || ! -d $seeds ]]; then
        echo "fuzz: no target $target" >&2
        exit 2
    fi
    work="build-fuzz/corpus/$target"
    if ((${#seed[@]} > 0)); then
        # A repeatable run starts from the seed corpus alone.
        work="build-fuzz/corpus-seeded/$target"
        rm -rf "$work"
    fi
    log="build-fuzz/logs/$target.log"
    mkdir -p "$work"
    dictionary=()
    if [[ -f fuzz/$target.dict ]]; then
        dictionary=(-dict="fuzz/$target.dict")
    fi
    # A target that runs the toolkit (editcontrol: widgets on the offscreen platform) holds the
    # font configuration library's memory for the life of the process, which LeakSanitizer reports
    # (fuzz/<target>.lsan suppresses it), and grows the toolkit's caches from input to input, which
    # makes libFuzzer's leak check after every such input scan the whole heap, several times the
    # cost of the input itself: its leaks are checked once, when the process ends.
    leaks=()
    lsan_options=${LSAN_OPTIONS:-}
    if [[ -f fuzz/$target.lsan ]]; then
        leaks=(-detect_leaks=0)
        lsan_options="suppressions=$root/fuzz/$target.lsan:print_suppressions=0"
    fi
    target_limit=("${limit[@]}")
    then_what="then fuzzing for ${seconds} s"
    for runs in ${BS_FUZZ_RUNS:-}; do
        if [[ ${runs%%:*} == "$target" ]]; then
            if ! [[ ${runs#*:} =~ ^[1-9][0-9]*$ ]]; then
                echo "BS_FUZZ_RUNS: $runs is not TARGET:NUMBER" >&2
                exit 2
            fi
            target_limit=(-runs="${runs#*:}")
            then_what="then fuzzing ${runs#*:} inputs"
        fi
    done
    if [[ " ${BS_FUZZ_REPLAY:-} " == *" $target "* ]]; then
        target_limit=(-runs=0)
        then_what="only"
    fi
    echo "fuzz: $target: replaying $seeds, $then_what"
    # The first folder takes what the fuzzer finds; the seeds are only read.
    if LSAN_OPTIONS=$lsan_options "${same_addresses[@]}" "$program" "${target_limit[@]}" "${seed[@]}" -timeout=20 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="build-fuzz/artifacts/$target-" \
        "${dictionary[@]}" "${leaks[@]}" "$work" "$seeds" >"$log" 2>&1; then
        grep -E '^(Done|INFO: seed corpus)' "$log" | sed "s/^/fuzz: $target: /" || true
    else
        failed+=("$target")
        echo "fuzz: $target FAILED; the end of $log:" >&2
        tail -n 60 "$log" >&2
    fi
done

if ((${#failed[@]} > 0)); then
    echo "fuzz: failed: ${failed[*]} (inputs in build-fuzz/artifacts/)" >&2
    exit 1
fi
echo "fuzz: all targets passed"
