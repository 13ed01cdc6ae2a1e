#!/usr/bin/env bash
# Installs the build tree into a scratch prefix with `cmake --install` and checks one side of
# what a desktop gets from it.
#   check-install.sh tree     BUILD_DIR VERSION   exactly the expected files, icons of the right kind
#                                                 at every size; a staged install (DESTDIR) makes
#                                                 no MIME cache
#   check-install.sh desktop  BUILD_DIR VERSION   the .desktop file validates, launches the
#                                                 installed program with one file argument, and
#                                                 the prefix's MIME cache offers it for its types
#   check-install.sh metainfo BUILD_DIR VERSION   the AppStream metainfo validates and describes
#                                                 this program and version
#   check-install.sh manpage  BUILD_DIR VERSION   man finds the manual page in the prefix, and it
#                                                 renders without warnings for this version
set -euo pipefail

mode=${1:-}
build=${2:-}
version=${3:-}
if [[ -z $mode || -z $build || -z $version ]]; then
    echo "usage: $0 tree|desktop|metainfo|manpage BUILD_DIR VERSION" >&2
    exit 2
fi

id=org.brackenscribe.Brackenscribe
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

fail() {
    echo "FAIL: $*"
    exit 1
}

# DESTDIR from the caller's environment would put the tree somewhere else.
env -u DESTDIR "${CMAKE:-cmake}" --install "$build" --prefix "$prefix" >/dev/null ||
    fail "cmake --install into $prefix failed"

desktop_file=$prefix/share/applications/$id.desktop
metainfo_file=$prefix/share/metainfo/$id.metainfo.xml

# One key of the [Desktop Entry] group.
desktop_key() {
    sed -n '/^\[Desktop Entry\]/,/^\[/{s/^'"$1"'=//p}' "$desktop_file"
}

icon_sizes=(16 22 24 32 48 64 128 256)

case $mode in
tree)
    command -v update-desktop-database >/dev/null ||
        fail "update-desktop-database is missing; run scripts/install-deps.sh"
    expected=$(
        printf '%s\n' \
            bin/brackenscribe \
            "share/applications/$id.desktop" \
            share/applications/mimeinfo.cache \
            "share/icons/hicolor/scalable/apps/$id.svg" \
            share/man/man1/brackenscribe.1 \
            "share/metainfo/$id.metainfo.xml"
        for size in "${icon_sizes[@]}"; do
            echo "share/icons/hicolor/${size}x$size/apps/$id.png"
        done | sort
    )
    expected=$(sort <<<"$expected")
    found=$(cd "$prefix" && find . -type f -printf '%P\n' | sort)
    if [[ $found != "$expected" ]]; then
        echo "FAIL: the installed files differ from the expected ones"
        diff <(echo "$expected") <(echo "$found") || true
        exit 1
    fi
    [[ -x $prefix/bin/brackenscribe ]] || fail "bin/brackenscribe is not executable"
    # The system's libraries only: no search path of its own, neither beside the program nor in
    # the current directory (an empty entry), in the installed program or in the build tree.
    for program in "$prefix/bin/brackenscribe" "$build/brackenscribe"; do
        if LC_ALL=C readelf -d "$program" | grep -E '\((RPATH|RUNPATH)\)'; then
            fail "$program carries a library search path"
        fi
    done
    # Nothing may land in the prefix's root: the program looks for its settings beside itself,
    # and an installed settings file would be shared by every user.
    [[ ! -e $prefix/bin/Brackenscribe.Ini ]] || fail "a settings file was installed"

    for size in "${icon_sizes[@]}"; do
        png=$prefix/share/icons/hicolor/${size}x$size/apps/$id.png
        # A PNG starts with its signature, then the IHDR chunk: width and height, 4 bytes each.
        signature=$(od -An -tx1 -N8 "$png" | tr -d ' \n')
        [[ $signature == 89504e470d0a1a0a ]] || fail "$png is not a PNG file"
        ihdr=$(od -An -tu4 --endian=big -j16 -N8 "$png" | tr -s ' ' | sed 's/^ //')
        [[ $ihdr == "$size $size" ]] || fail "$png is not $size by $size pixels (IHDR: $ihdr)"
        # Colour type 6 is RGBA: the transparent surround of the cog is kept.
        colour_type=$(od -An -tu1 -j25 -N1 "$png" | tr -d ' ')
        [[ $colour_type == 6 ]] || fail "$png has no alpha channel (colour type $colour_type)"
    done

    svg=$prefix/share/icons/hicolor/scalable/apps/$id.svg
    grep -q '<svg[ >]' "$svg" || fail "$svg holds no SVG image"
    echo "PASS: the install tree holds exactly the program, its desktop entry and the MIME cache, icons at ${icon_sizes[*]} pixels, metainfo and manual page"

    # A package build installs into a staging folder: the package system keeps the cache there.
    staged=$prefix/staged
    DESTDIR=$staged "${CMAKE:-cmake}" --install "$build" --prefix /usr >/dev/null ||
        fail "cmake --install with DESTDIR=$staged failed"
    [[ -f $staged/usr/share/applications/$id.desktop ]] || fail "the staged install has no desktop entry"
    cache=$(find "$staged" -name mimeinfo.cache)
    [[ -z $cache ]] || fail "the staged install made a MIME cache: $cache"
    echo "PASS: an install into a staging folder (DESTDIR) leaves the MIME cache alone"
    ;;
desktop)
    desktop-file-validate "$desktop_file" || fail "desktop-file-validate rejected $desktop_file"
    [[ $(desktop_key Type) == Application ]] || fail "Type is not Application"
    # Exec takes exactly one file: the program loads the first argument only.
    exec_line=$(desktop_key Exec)
    [[ $exec_line == "brackenscribe %f" ]] || fail "Exec is '$exec_line', not 'brackenscribe %f'"
    try_exec=$(desktop_key TryExec)
    [[ -x $prefix/bin/$try_exec ]] || fail "TryExec '$try_exec' names no installed program"
    icon=$(desktop_key Icon)
    theme_dirs=(scalable/apps)
    for size in "${icon_sizes[@]}"; do
        theme_dirs+=("${size}x$size/apps")
    done
    for theme_dir in "${theme_dirs[@]}"; do
        ls "$prefix/share/icons/hicolor/$theme_dir/$icon".* >/dev/null 2>&1 ||
            fail "Icon '$icon' has no file under hicolor/$theme_dir"
    done
    # The window class that a dock matches the running window with (fixed_dialogs.sh reads the
    # window's own).
    [[ $(desktop_key StartupWMClass) == Brackenscribe ]] ||
        fail "StartupWMClass is '$(desktop_key StartupWMClass)', not the window's class Brackenscribe"
    categories=";$(desktop_key Categories)"
    [[ $categories == *";TextEditor;"* ]] || fail "Categories '$categories' lack TextEditor"
    mime_types=";$(desktop_key MimeType)"
    for type in text/plain text/x-csrc text/x-chdr text/x-c++src text/x-c++hdr text/x-pascal \
        text/x-makefile; do
        [[ $mime_types == *";$type;"* ]] || fail "MimeType lacks $type"
    done
    # The install brought the prefix's MIME cache up to date: the desktop offers the program for
    # each of its types at once, without update-desktop-database run by hand.
    cache=$prefix/share/applications/mimeinfo.cache
    [[ -f $cache ]] || fail "the install made no MIME cache in $prefix/share/applications"
    IFS=';' read -r -a types <<<"$(desktop_key MimeType)"
    for type in "${types[@]}"; do
        grep -qx "$type=.*$id\.desktop;.*" "$cache" || fail "the MIME cache does not offer $id for $type"
    done
    echo "PASS: the desktop entry validates and starts the installed program with one file"
    ;;
metainfo)
    appstreamcli validate --no-net "$metainfo_file" || fail "appstreamcli rejected $metainfo_file"
    grep -q "<id>$id</id>" "$metainfo_file" || fail "the component id is not $id"
    launchable=$(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' "$metainfo_file")
    [[ -f $prefix/share/applications/$launchable ]] ||
        fail "the launchable '$launchable' is not an installed desktop file"
    grep -q '<binary>brackenscribe</binary>' "$metainfo_file" ||
        fail "the metainfo does not provide the brackenscribe binary"
    grep -q '<screenshot type="default">' "$metainfo_file" || fail "no default screenshot"
    # Each screenshot named must be one that the repository's docs/ folder holds.
    source_dir=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")
    images=$(sed -n 's:.*<image>.*/\([^/]*\)</image>.*:\1:p' "$metainfo_file")
    [[ -n $images ]] || fail "the screenshots name no image"
    for image in $images; do
        [[ -f $source_dir/docs/$image ]] || fail "screenshot $image is not in docs/"
    done
    grep -q "<release version=\"$version\"" "$metainfo_file" ||
        fail "no release entry for version $version"
    echo "PASS: the AppStream metainfo validates and describes version $version"
    ;;
manpage)
    # man looks the page up by name, as `man brackenscribe` does for a user who has the prefix's
    # bin on the PATH: man-db takes the manual folders from there.
    page=$(env -u MANPATH PATH="$prefix/bin:$PATH" man -w brackenscribe 2>&1) ||
        fail "man does not find brackenscribe with $prefix/bin on the PATH: $page"
    [[ $page == "$prefix/share/man/man1/brackenscribe.1" ]] || fail "man found $page"
    # groff's warnings (a bad macro, a line it cannot break) show on standard error.
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null) ||
        fail "man could not render $page: $warnings"
    [[ -z $warnings ]] || fail "rendering $page warns: $warnings"
    text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null)
    # The whatis line that apropos and the package tools read from the NAME section.
    whatis=$(lexgrog "$page" 2>&1) || fail "lexgrog finds no NAME section in $page: $whatis"
    [[ $whatis == *'"brackenscribe - '* ]] || fail "the NAME section reads $whatis"
    for section in SYNOPSIS DESCRIPTION FILES "EXIT STATUS" SIGNALS; do
        grep -qx "$section" <<<"$text" || fail "the page has no $section section"
    done
    grep -q '^ *brackenscribe \[FILE\]$' <<<"$text" || fail "the synopsis is not 'brackenscribe [FILE]'"
    grep -q '^ *brackenscribe --help | --version$' <<<"$text" ||
        fail "the synopsis does not name --help and --version"
    # The keys the program takes under the usual key scheme (keyboard.sh presses them).
    flowing=$(tr -s ' \n' ' ' <<<"$text" | sed 's/\([a-z]\)- \([a-z]\)/\1\2/g')
    [[ $flowing == *'Ctrl+Z undoes, Ctrl+Shift+Z redoes'* ]] || fail "the page does not name the redo key"
    [[ $flowing != *'Ctrl+Y or'* && $flowing != *'Ctrl+Y redoes'* ]] ||
        fail "the page names Ctrl+Y as a redo key"
    grep -q "Brackenscribe $version" <<<"$text" || fail "the page does not name version $version"
    grep -q "Brackenscribe.Ini" <<<"$text" || fail "the page does not name the settings file"
    echo "PASS: man finds the manual page, which renders cleanly for version $version"
    ;;
*)
    echo "usage: $0 tree|desktop|metainfo|manpage BUILD_DIR VERSION" >&2
    exit 2
    ;;
esac
