#!/usr/bin/env bash
# Tries the project on a clean Debian 12 system: makes a minimal bookworm root with debootstrap and
# runs one of two checks in it.
#
#   tests/package/clean-system.sh [DEB]
#       The Debian package: builds it with scripts/build-package.sh (or takes DEB) and runs
#       in-root.sh in the root, which installs the package with apt-get (its dependencies from its
#       own Depends), starts the installed program on a private Xvfb with a file, validates the
#       installed desktop entry and metainfo, reads the manual page, purges the package and checks
#       that nothing of it is left. The package is built into $BS_PACKAGE_OUT (build-package/ of
#       the tree by default).
#   tests/package/clean-system.sh --test-command
#       The README's test command as a new contributor runs it: a clean clone of the tree's last
#       commit is copied into the root and `bash scripts/run-tests.sh` runs there $BS_ROOT_RUNS
#       times in a row (2 by default), as root; it fails when a run fails or any test is skipped.
#       $BS_ROOT_PACKAGES names packages to install in the root first, such as the fonts and
#       session services of a desktop, to show that they change no result. The logs are kept in
#       $BS_ROOT_LOGS (build-clean-system/ of the tree by default).
#
# The root is made from the Debian mirror that /etc/apt/sources.list* name ($BS_PACKAGE_MIRROR
# overrides it) and removed at the end; $BS_PACKAGE_CACHE names a folder that keeps the downloaded
# packages for the next run. Needs root (debootstrap, chroot, mounts); without it, it skips with
# exit status 77. Every mount and process in the root lives in a mount and process namespace of
# its own, which ends with it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source_root=$(cd "$here/../.." && pwd)

if [[ $(id -u) -ne 0 ]]; then
    echo "SKIP: the clean-system test needs root, to make a Debian root with debootstrap and run it with chroot"
    exit 77
fi
for tool in unshare chroot mount; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is missing"
        exit 77
    fi
done
mode=package
if [[ ${1:-} == --test-command ]]; then
    mode=test-command
    shift
fi
started=$SECONDS
elapsed() {
    echo "$((SECONDS - started)) s"
}

if [[ $mode == package ]]; then
    bash "$source_root/scripts/install-deps.sh" --package

    # --- the package ---------------------------------------------------------------------------
    if [[ -n ${1:-} ]]; then
        deb=$(realpath "$1")
        [[ -f $deb ]] || {
            echo "FAIL: no package file $1"
            exit 1
        }
    else
        out=${BS_PACKAGE_OUT:-$source_root/build-package}
        bash "$source_root/scripts/build-package.sh" "$out"
        version=$(cmake -P "$source_root/scripts/project-version.cmake")
        deb="$out/brackenscribe_${version}_$(dpkg --print-architecture).deb"
    fi
    echo "--- package $deb ($(du -k "$deb" | cut -f1) KiB), ready after $(elapsed)"
else
    if ! command -v debootstrap >/dev/null || ! command -v git >/dev/null; then
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
            debootstrap git >/dev/null
    fi
    runs=${BS_ROOT_RUNS:-2}
    logs=${BS_ROOT_LOGS:-$source_root/build-clean-system}
    mkdir -p "$logs"
    logs=$(cd "$logs" && pwd)
    echo "--- the test command, $runs runs, on a clean clone of $(git -C "$source_root" rev-parse --short HEAD)"
fi

# --- the Debian mirror -------------------------------------------------------------------------
# "URI SUITE" for each Debian 12 suite that the machine's APT sources name (one-line and deb822
# formats alike): the root is made from the same mirror and gets the same suites, so that the
# packages the program was built against are there in their versions.
debian_sources() {
    local file
    shopt -s nullglob
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [[ -f $file ]] || continue
        awk '$1 == "deb" {
                 i = 2
                 if ($i ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }
                 print $i, $(i + 1)
             }' "$file"
    done
    for file in /etc/apt/sources.list.d/*.sources; do
        awk 'function flush() {
                 if (types ~ /(^| )deb( |$)/ && enabled != "no")
                     for (u = 1; u <= nu; u++) for (s = 1; s <= ns; s++) print uris[u], suites[s]
                 types = ""; enabled = ""; nu = 0; ns = 0
             }
             /^#/ { next }
             /^[ \t]*$/ { flush(); next }
             { key = tolower($1); sub(/:$/, "", key) }
             key == "types" { types = $0; sub(/^[^:]*:[ \t]*/, "", types) }
             key == "enabled" { enabled = tolower($2) }
             key == "uris" { for (f = 2; f <= NF; f++) uris[++nu] = $f }
             key == "suites" { for (f = 2; f <= NF; f++) suites[++ns] = $f }
             END { flush() }' "$file"
    done
    shopt -u nullglob
}
mapfile -t sources < <(debian_sources | awk '$2 ~ /^bookworm(-updates|-security)?$/' | sort -u)
mirror=${BS_PACKAGE_MIRROR:-}
if [[ -z $mirror ]]; then
    mirror=$(printf '%s\n' "${sources[@]}" | awk '$2 == "bookworm" { print $1; exit }')
fi
if [[ -z $mirror ]]; then
    mirror=http://deb.debian.org/debian
fi
if ((${#sources[@]} == 0)) || [[ -n ${BS_PACKAGE_MIRROR:-} ]]; then
    sources=("$mirror bookworm" "$mirror bookworm-updates")
fi
if ! printf '%s\n' "${sources[@]}" | grep -q ' bookworm$'; then
    sources+=("$mirror bookworm")
fi
echo "--- Debian mirror $mirror; suites: $(printf '%s\n' "${sources[@]}" | awk '{ print $2 }' | tr '\n' ' ')"

# --- the root ----------------------------------------------------------------------------------
work=$(mktemp -d "${TMPDIR:-/var/tmp}/bs-clean-system.XXXXXX")
target=$work/root
cleanup() {
    # The namespaces have ended, and their mounts with them; a mount still found below the root
    # keeps its tree from being removed rather than have a removal reach through it.
    if findmnt -rn -o TARGET | grep -qF "$work"; then
        echo "clean-system: mounts remain below $work; it is left in place" >&2
        return
    fi
    rm -rf --one-file-system "$work"
}
trap cleanup EXIT

cache=""
debootstrap_options=()
if [[ -n ${BS_PACKAGE_CACHE:-} ]]; then
    mkdir -p "$BS_PACKAGE_CACHE/debootstrap" "$BS_PACKAGE_CACHE/apt"
    cache=$(cd "$BS_PACKAGE_CACHE" && pwd)
    debootstrap_options+=(--cache-dir="$cache/debootstrap")
fi

echo "--- debootstrap --variant=minbase bookworm (after $(elapsed))"
if ! unshare --mount --propagation private debootstrap --variant=minbase "${debootstrap_options[@]}" \
    bookworm "$target" "$mirror" >"$work/debootstrap.log" 2>&1; then
    tail -n 30 "$work/debootstrap.log"
    echo "FAIL: debootstrap could not make the root"
    exit 1
fi
for source in "${sources[@]}"; do
    echo "deb $source main"
done >"$target/etc/apt/sources.list"
# Services that packages would start stay stopped: nothing runs in the root but the check.
printf '#!/bin/sh\nexit 101\n' >"$target/usr/sbin/policy-rc.d"
chmod 0755 "$target/usr/sbin/policy-rc.d"
cp /etc/resolv.conf "$target/etc/resolv.conf" 2>/dev/null || true

check_dir=/tmp/bs-test
mkdir -p "$target$check_dir"
if [[ $mode == package ]]; then
    cp "$deb" "$here/in-root.sh" "$source_root/scripts/private-x.sh" "$target$check_dir/"
    check=("$check_dir/in-root.sh" "$check_dir/$(basename "$deb")")
else
    # What a new contributor gets: the last commit, nothing of the work tree, no build.
    git clone -q --no-local "$source_root" "$target$check_dir/brackenscribe"
    cp "$here/test-command-in-root.sh" "$target$check_dir/"
    check=("$check_dir/test-command-in-root.sh" "$check_dir/brackenscribe" "$runs"
        ${BS_ROOT_PACKAGES:-})
fi
chmod -R a+rX "$target$check_dir"

echo "--- the check in the root (after $(elapsed))"
status=0
unshare --mount --pid --fork --kill-child --propagation private -- bash -c '
    set -e
    target=$1 cache=$2
    shift 2
    # The root is a mount of its own, as a container'"'"'s or a machine'"'"'s is, so that in it a
    # process can make a private mount namespace (unshare -m), which the fault and end-to-end
    # checks need.
    mount --bind "$target" "$target"
    mount -t proc proc "$target/proc"
    mount -t sysfs sysfs "$target/sys"
    mount --rbind /dev "$target/dev"
    mount -t tmpfs -o mode=1777 tmpfs "$target/dev/shm"
    if [[ -n $cache ]]; then
        mount --bind "$cache/apt" "$target/var/cache/apt/archives"
    fi
    # Nothing of the calling environment goes in (a TMPDIR of the host, say).
    exec chroot "$target" /usr/bin/env -i HOME=/root TERM=dumb /bin/bash "$@"
' clean-system "$target" "$cache" "${check[@]}" || status=$?
if [[ $mode == test-command ]]; then
    cp "$target$check_dir"/*.log "$logs/" 2>/dev/null || true
    echo "--- the logs are in $logs"
fi
echo "--- done after $(elapsed)"
exit "$status"
