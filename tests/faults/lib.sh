# Shared by the fault scripts: a scratch directory per case, a private mount namespace, checks,
# and a bounded way to run the driver. Source it first thing (as root it runs the script again in
# a private mount namespace); then call begin NAME before each case, the expect_* checks in it,
# and finish at the end.
#
# Every case runs the driver under a time limit, so no case can hang the run. A case whose
# mechanism this machine lacks (no root, no chattr on the scratch file system, no loop mount)
# reports SKIP with the reason; a script whose cases all skipped exits with 77, which CTest counts
# as skipped.

set -uo pipefail

driver=${FAULT_DRIVER:?FAULT_DRIVER names the fault_driver executable}
shim=${FAULT_SHIM:?FAULT_SHIM names the fault shim library}
export QT_QPA_PLATFORM=offscreen
# Seconds any one driver run may take.
drive_limit=${FAULT_DRIVE_LIMIT:-60}
nobody_id=65534

is_root() { [[ $(id -u) -eq 0 ]]; }

# Runs the calling script again in a private mount namespace when it may, so that every mount a
# case makes is gone when the script ends, whatever way it ends.
enter_private_namespace() {
    if [[ -n ${BS_FAULTS_NAMESPACE:-} ]] || ! is_root; then
        return 0
    fi
    if unshare -m --propagation private true 2>/dev/null; then
        BS_FAULTS_NAMESPACE=1 exec unshare -m --propagation private bash "$0" "$@"
    fi
    # As in a chroot whose root is no mount of its own, where no propagation can be set on "/".
    echo "note: no private mount namespace here; cases that mount will skip"
}

in_namespace() { [[ -n ${BS_FAULTS_NAMESPACE:-} ]]; }

# Before anything is made: the script starts again inside the namespace.
enter_private_namespace "$@"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/bs-faults.XXXXXX") || exit 1
scratch=$(realpath "$scratch")
# Others may pass through it, for the cases run as an unprivileged user.
chmod 755 "$scratch"

cleanup() {
    if in_namespace; then
        findmnt -rn -o TARGET | grep -F "$scratch" | sort -r | while read -r target; do
            umount -l "$target" 2>/dev/null
        done
    fi
    chattr -R -i -a "$scratch" >/dev/null 2>&1
    rm -rf "$scratch"
}
trap cleanup EXIT
trap "exit 1" INT TERM HUP

passed=0
failed=0
skipped=0
case_name=
case_ok=1
case_done=1
dir=
work=

# Ends the case before, and starts one named $1 in a fresh directory $dir for the files under
# test, with $work beside it for reference copies and logs.
begin() {
    end_case
    case_name=$1
    case_ok=1
    case_done=0
    local number=$((passed + failed + skipped + 1))
    dir=$scratch/case$number
    work=$scratch/work$number
    mkdir -p "$dir" "$work"
}

end_case() {
    ((case_done)) && return 0
    case_done=1
    if ((case_ok)); then
        echo "PASS  $case_name"
        passed=$((passed + 1))
    else
        echo "FAIL  $case_name"
        failed=$((failed + 1))
    fi
}

# Marks the current case skipped; the caller returns from it.
skip() {
    echo "SKIP  $case_name: $*"
    case_done=1
    skipped=$((skipped + 1))
}

fail() {
    echo "      $case_name: $*"
    case_ok=0
}

finish() {
    end_case
    echo "$passed passed, $failed failed, $skipped skipped"
    ((failed > 0)) && exit 1
    ((passed == 0)) && exit 77
    exit 0
}

# Runs the driver with a time limit; its output goes to stdout, its chatter to $work/stderr.
drive() {
    timeout -k 5 "$drive_limit" "$driver" "$@" 2>>"$work/stderr"
}

# The same as an unprivileged user.
drive_as_nobody() {
    timeout -k 5 "$drive_limit" setpriv --reuid=$nobody_id --regid=$nobody_id --clear-groups \
        "$driver" "$@" 2>>"$work/stderr"
}

# Runs the driver with the fault shim preloaded; the fault is set by BS_FAULT_* in the caller's
# environment, and it counts only calls on files under $1.
drive_with_fault() {
    local under=$1
    shift
    BS_FAULT_DIR=$under BS_FAULT_LOG=$work/fault.log LD_PRELOAD=$shim \
        timeout -k 5 "$drive_limit" "$driver" "$@" 2>>"$work/stderr"
}

# Output shown on one line, cut short, for a failure message.
one_line() { tr '\n' '|' <<<"$1" | head -c 800; }

expect_eq() { # what expected actual
    [[ $2 == "$3" ]] || fail "$1: expected [$2], got [$3]"
}

# The driver's output holds this line exactly.
expect_line() { # output line
    grep -qxF -- "$2" <<<"$1" || fail "no line [$2] in: $(one_line "$1")"
}

expect_no_line() { # output pattern(extended regex)
    ! grep -qE -- "$2" <<<"$1" || fail "unexpected line matching [$2] in: $(one_line "$1")"
}

# A file holds exactly the bytes of a reference file.
expect_same() { # file reference
    cmp -s -- "$1" "$2" || fail "$1 does not hold the bytes of $2"
}

# A directory holds exactly these names (hidden ones included), so no temporary file was left.
expect_entries() { # directory name...
    local want got
    want=$(printf '%s\n' "${@:2}" | sort)
    got=$(ls -A -- "$1" | sort)
    [[ $want == "$got" ]] || fail "$1 holds [$(echo $got)], expected [$(echo $want)]"
}

# Type, mode, owner, group, size, inode, change time and link of every entry under a directory,
# and the content digest of every file up to 64 MB, for checking that nothing changed there.
snapshot() { # directory
    (cd "$1" && find . -mindepth 1 -printf '%p %y %m %U %G %s %i %C@ %l\n' | sort &&
        find . -mindepth 1 -type f -size -64M -exec md5sum {} + | sort)
}

# Whether the file system under a directory takes chattr +i: it does not everywhere.
can_make_immutable() { # directory
    local probe=$1/.immutable-probe
    : >"$probe" && chattr +i "$probe" 2>/dev/null || {
        rm -f "$probe"
        return 1
    }
    chattr -i "$probe" && rm -f "$probe"
}

# Mounts a small tmpfs at $1 (created); $2 is its size.
mount_tmpfs() { # directory size
    mkdir -p "$1" && mount -t tmpfs -o "size=$2,mode=755" tmpfs "$1" 2>/dev/null
}

# Free bytes the file system under a path has for an ordinary user.
free_bytes() {
    echo $(($(stat -f -c '%a' "$1") * $(stat -f -c '%S' "$1")))
}

# Text of CR LF lines with the given number of bytes; $2 varies the text.
text_of_size() { # bytes [word]
    yes "${2:-abcdefghijklmnopqrstuvwxyz0123456789}"$'\r' | head -c "$1"
}

# Whether strace is there and may trace here (containers often forbid ptrace).
strace_works() {
    command -v strace >/dev/null && strace -f -qq -o /dev/null true 2>/dev/null
}

# Skip the current case unless the script runs as root (need_root) and, for mounts, in its
# private mount namespace (need_namespace); the caller returns when they fail.
need_root() {
    is_root || {
        skip "needs root"
        return 1
    }
}

need_namespace() {
    need_root || return 1
    in_namespace || {
        skip "needs a private mount namespace (unshare -m; in a chroot, its root must be a mount point)"
        return 1
    }
}
