#!/usr/bin/env bash
# Builds the Debian package of the program from this source tree, the way Debian builds its own
# (dpkg-buildpackage with debian/), and checks it with lintian. Installs what it needs first.
#   scripts/build-package.sh [FOLDER]
# FOLDER (build-package/ by default) receives brackenscribe_VERSION_ARCH.deb, its debug symbols
# (brackenscribe-dbgsym_...), the .buildinfo and .changes files, build.log and lintian.log.
# VERSION is the project version that CMakeLists.txt sets. The build runs in a copy of the sources
# inside FOLDER, so the tree and its build/ are left alone; the copy is removed after a build that
# succeeded. ccache is used where it is installed (BS_PACKAGE_CCACHE=0 leaves it out).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out=${1:-$root/build-package}
mkdir -p "$out"
out="$(cd "$out" && pwd)"

bash "$root/scripts/install-deps.sh" --package

version=$(cmake -P "$root/scripts/project-version.cmake")
arch=$(dpkg --print-architecture)
if [[ ! $version =~ ^[0-9]+(\.[0-9]+)*$ ]]; then
    echo "build-package: CMakeLists.txt gives the version \"$version\", not a numeric one" >&2
    exit 1
fi

# --- the copy of the sources -------------------------------------------------------------------
source_copy="$out/brackenscribe-$version"
rm -rf "$source_copy"
mkdir -p "$source_copy"
in_git=0
if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    in_git=1
fi
# The files of the tree, as NUL-separated paths relative to it: in a git checkout the tracked and
# the new files that are not ignored (build folders and packages are), otherwise all but the
# build folders.
list_sources() {
    local path
    if ((in_git)); then
        git -C "$root" ls-files -z --cached --others --exclude-standard |
            while IFS= read -r -d '' path; do
                # A file deleted but not yet committed is still listed.
                [[ -e $root/$path || -L $root/$path ]] && printf '%s\0' "$path"
            done
    else
        (cd "$root" && find . \( -path './build*' -o -path ./.git -o -path "./${out#"$root"/}" \) \
            -prune -o \( -type f -o -type l \) -printf '%P\0')
    fi
}
list_sources | (cd "$root" && tar --null -T - -cf -) | tar -xf - -C "$source_copy"
if [[ ! -f $source_copy/debian/control ]]; then
    echo "build-package: the copy of the sources has no debian/control" >&2
    exit 1
fi

# --- debian/changelog --------------------------------------------------------------------------
# Written here, so that the version lives in CMakeLists.txt alone. Its date is that of the last
# commit (or SOURCE_DATE_EPOCH), so that building the same sources twice gives the same package.
maintainer=$(sed -n 's/^Maintainer: *//p' "$source_copy/debian/control")
if [[ -n ${SOURCE_DATE_EPOCH:-} ]]; then
    epoch=$SOURCE_DATE_EPOCH
elif ((in_git)); then
    epoch=$(git -C "$root" log -1 --format=%ct)
else
    epoch=$(date +%s)
fi
origin="the source tree"
if ((in_git)); then
    origin="commit $(git -C "$root" rev-parse --short=12 HEAD)"
    if [[ -n $(git -C "$root" status --porcelain --untracked-files=normal) ]]; then
        origin="$origin with changes not yet committed"
    fi
fi
cat >"$source_copy/debian/changelog" <<EOF
brackenscribe ($version) unstable; urgency=medium

  * Brackenscribe $version.
  * Packaged from $origin.

 -- $maintainer  $(LC_ALL=C date -u -R -d "@$epoch")
EOF

# --- the build ---------------------------------------------------------------------------------
rm -f "$out"/brackenscribe*_"${version}"_*.deb "$out"/brackenscribe_"${version}"_*.buildinfo \
    "$out"/brackenscribe_"${version}"_*.changes
if [[ ${BS_PACKAGE_CCACHE:-1} != 0 ]] && command -v ccache >/dev/null; then
    # The build's HOME is a folder of the package build's own, so ccache is told where its cache is.
    export CMAKE_CXX_COMPILER_LAUNCHER=ccache
    CCACHE_DIR=${CCACHE_DIR:-$(ccache -k cache_dir)}
    export CCACHE_DIR
fi
log="$out/build.log"
echo "build-package: building brackenscribe $version in $source_copy (log: $log)"
started=$SECONDS
if ! (cd "$source_copy" && dpkg-buildpackage -us -uc -b -j"$(nproc)") >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "build-package: dpkg-buildpackage failed; the whole log is $log" >&2
    exit 1
fi
echo "build-package: built in $((SECONDS - started)) s"
rm -rf "$source_copy"

deb="$out/brackenscribe_${version}_${arch}.deb"
changes="$out/brackenscribe_${version}_${arch}.changes"
if [[ ! -f $deb ]]; then
    echo "build-package: dpkg-buildpackage did not make $deb" >&2
    exit 1
fi

# --- lintian -----------------------------------------------------------------------------------
# Every error and warning fails the build, but those in debian/brackenscribe.lintian-overrides,
# each of which says why it is there.
if ! lintian --fail-on error,warning --display-info "$changes" >"$out/lintian.log" 2>&1; then
    cat "$out/lintian.log" >&2
    echo "build-package: lintian reports errors or warnings ($out/lintian.log)" >&2
    exit 1
fi
cat "$out/lintian.log"
echo "build-package: $deb ($(du -k "$deb" | cut -f1) KiB)"
echo "Depends: $(dpkg-deb -f "$deb" Depends)"
