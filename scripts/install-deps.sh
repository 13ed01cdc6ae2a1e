#!/usr/bin/env bash
# Installs what building, running and testing Brackenscribe needs on Debian 12, and nothing
# when all of it is present already. Run as root (or through sudo).
#   scripts/install-deps.sh             for building, running and testing the program
#   scripts/install-deps.sh --package   for building the Debian package (scripts/build-package.sh)
#                                       and trying it on a clean system (tests/package)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

mode=${1:-}
if [[ -n $mode && $mode != --package ]]; then
    echo "usage: $0 [--package]" >&2
    exit 2
fi

if [[ $(id -u) -ne 0 ]]; then
    SUDO=sudo
else
    SUDO=
fi
export DEBIAN_FRONTEND=noninteractive
lists_updated=0
update_lists() {
    if ((!lists_updated)); then
        $SUDO apt-get update -qq
        lists_updated=1
    fi
}

# Installs those of the named packages that are missing.
install_missing() {
    local package missing=()
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$package")
        fi
    done
    if ((${#missing[@]} == 0)); then
        return 0
    fi
    echo "Installing: ${missing[*]}"
    update_lists
    $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

if [[ $mode == --package ]]; then
    # dpkg-buildpackage and the package's checker; debootstrap makes the clean Debian 12 root
    # that tests/package installs the package into.
    install_missing dpkg-dev lintian debootstrap
    # Then the package's Build-Depends, as debian/control names them, when any is unmet.
    if ! (cd "$root" && dpkg-checkbuilddeps >/dev/null 2>&1); then
        echo "Installing the Build-Depends of debian/control"
        update_lists
        (cd "$root" && $SUDO apt-get build-dep -y -qq --no-install-recommends ./ >/dev/null)
    fi
    exit 0
fi

packages=(
    # build (debian/control's Build-Depends name these, the Qt and CUPS headers below, and not
    # the compiler and make, which every Debian build has)
    g++ cmake ninja-build make pkg-config
    # Qt 6
    qt6-base-dev qt6-base-dev-tools libqt6printsupport6 qt6-qpa-plugins libgl-dev
    # printing: the CUPS client library, and for the tests a private spooler with a PDF
    # printer and the tools that read its output
    libcups2-dev cups cups-client printer-driver-cups-pdf poppler-utils
    # fonts: the DejaVu families, the only fonts the tests see (tests/fonts/fonts.conf), so that
    # text renders the same everywhere
    fontconfig fonts-dejavu-core fonts-dejavu-extra
    # end-to-end checks: a virtual display, and tesseract to read the text of a box off a
    # screenshot; they drive the editor with the screenshot tools below
    xvfb xauth x11-utils tesseract-ocr tesseract-ocr-eng
    # and logoff through a session manager of the checks' own (the X session management library)
    libsm-dev libice-dev
    # a D-Bus session bus for each private X session, as a desktop has one
    dbus-daemon
    # the real clients of the editor's text: the X11 selection and the clipboard (xclip),
    # keyboard layouts and maps (setxkbmap, xmodmap), and a screen reader's view through the
    # accessibility bus
    xclip x11-xkb-utils x11-xserver-utils at-spi2-core python3-pyatspi
    # the same natively on Wayland: Qt's Wayland platform, a headless compositor (sway, which
    # takes a virtual keyboard and pointer), typing (wtype), the clipboard and the primary
    # selection (wl-clipboard) and screenshots (grim); and a GTK program's paste on either
    # platform (GTK 3 through Python)
    qt6-wayland sway wtype wl-clipboard grim gir1.2-gtk-3.0
    # a GTK text editor as a user's other program: it pastes the editor's clipboard and primary
    # selection and saves what it pasted, on X11 and on Wayland
    mousepad
    # input methods as users have them: the ibus daemon with its Korean (Hangul) and m17n engines
    # and m17n's tables of input methods (Qt's ibus plugin comes with libqt6gui6)
    ibus ibus-hangul ibus-m17n m17n-db
    # install checks: the validators of desktop entries and AppStream metainfo (and the
    # desktop's MIME cache that an install brings up to date), man with groff to render the
    # manual page, and the desktop's MIME database that names the Open dialog's file types
    desktop-file-utils appstream man-db shared-mime-info
    # screenshots for the README (scripts/screenshots.sh): keyboard and menu driving, a window
    # manager for title bars and the close box, and a screen grabber
    xdotool openbox imagemagick
    # the X11 libraries: the edit control reads a message of the drag-and-drop protocol itself
    # (libxcb, in debian/control's Build-Depends too), and bench/run-bench.sh watches for windows
    # through it
    libx11-dev libxcb1-dev
    # bench/run-bench-keys.sh presses keys through the X test extension and watches what each
    # window draws again through the damage extension
    libxcb-xtest0-dev libxcb-damage0-dev
    # benchmarks
    libbenchmark-dev
    # fault tests: private mounts, running as another user and memory limits (util-linux, mount),
    # immutable files and small ext4 images (e2fsprogs), injected system call failures (strace),
    # access control lists (acl), the processes a killed program leaves for a moment (procps)
    util-linux mount e2fsprogs strace acl procps
    # fuzzing: clang with libFuzzer and the sanitizer runtimes
    clang libclang-rt-14-dev
    # the format check of the sources
    clang-format
)

install_missing "${packages[@]}"
