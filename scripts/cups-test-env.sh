#!/usr/bin/env bash
# Starts and stops the private print spoolers that the printing tests use.
#
#   cups-test-env.sh start DIR    two private cupsd instances under DIR:
#                                   DIR/pdf.sock   PDF printers "BrackenscribePDF" (the default)
#                                                  and "BrackenscribeSpare", writing into
#                                                  DIR/out; "BrackenscribeRejecting", which takes
#                                                  no jobs; "BrackenscribeBroken", whose backend
#                                                  fails every job; "BrackenscribePaused", which
#                                                  is stopped. Each finished job is logged in
#                                                  DIR/pdf/log/page_log as "queue|job|copies|name"
#                                   DIR/bare.sock  no printer at all
#   cups-test-env.sh stop DIR     stops both and removes DIR
#
# The instances listen only on their own sockets, so they neither touch nor see a system
# spooler; tests reach one through CUPS_SERVER=DIR/pdf.sock (or bare.sock).
# The PDF backend runs as root and reads its settings from /etc/cups/cups-pdf-NAME.conf
# for a device URI cups-pdf:/NAME, so the instance writes such files of its own and removes
# them again on stop. Without root the spoolers cannot run the backend: start then leaves
# DIR/unavailable with the reason, and the tests that need a spooler skip.
set -euo pipefail

action=${1:-}
dir=${2:-}
if [[ -z $action || -z $dir || $dir != /* ]]; then
    echo "usage: $0 start|stop /absolute/dir" >&2
    exit 2
fi

# Backend settings named after the directory, so that test runs of several build trees can
# run side by side.
instance="bs$(printf '%s' "$dir" | md5sum | cut -c1-12)"
pdfconf="/etc/cups/cups-pdf-$instance.conf"
brokenconf="/etc/cups/cups-pdf-${instance}broken.conf"
ppd=/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd

stop_server() {
    local name=$1 pidfile="$dir/$1.pid" pid
    [[ -f $pidfile ]] || return 0
    pid=$(<"$pidfile")
    # Only the cupsd started with this directory's configuration is ours to stop.
    if [[ -r /proc/$pid/cmdline ]] && tr '\0' ' ' <"/proc/$pid/cmdline" | grep -q "$dir/$name/"; then
        kill "$pid" 2>/dev/null || true
        for _ in $(seq 50); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -9 "$pid" 2>/dev/null || true
    fi
    rm -f "$pidfile"
}

stop_all() {
    stop_server pdf
    stop_server bare
    rm -f "$pdfconf" "$brokenconf"
}

start_server() {
    local name=$1 root="$dir/$1"
    mkdir -p "$root/etc" "$root/spool/tmp" "$root/cache" "$root/state" "$root/log"
    # Filters run as the unprivileged user lp and must reach the spool and temporary files.
    chmod 0755 "$dir" "$root" "$root/etc" "$root/cache" "$root/state" "$root/log"
    chown root:lp "$root/spool" "$root/spool/tmp"
    chmod 0710 "$root/spool"
    chmod 1770 "$root/spool/tmp"
    cat >"$root/etc/cups-files.conf" <<CONF
ServerRoot $root/etc
RequestRoot $root/spool
TempDir $root/spool/tmp
CacheDir $root/cache
StateDir $root/state
AccessLog $root/log/access_log
ErrorLog $root/log/error_log
PageLog $root/log/page_log
SystemGroup root
FileDevice No
CONF
    cat >"$root/etc/cupsd.conf" <<CONF
Listen $dir/$name.sock
Browsing No
BrowseLocalProtocols none
WebInterface No
LogLevel info
MaxLogSize 0
PageLogFormat %p|%j|%C|%{job-name}
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order allow,deny
    Allow all
  </Limit>
</Policy>
CONF
    cupsd -f -c "$root/etc/cupsd.conf" -s "$root/etc/cups-files.conf" \
        </dev/null >"$root/log/cupsd.out" 2>&1 &
    echo $! >"$dir/$name.pid"
    for _ in $(seq 100); do
        if CUPS_SERVER="$dir/$name.sock" lpstat -r 2>/dev/null | grep -q 'is running'; then
            return 0
        fi
        if ! kill -0 "$(<"$dir/$name.pid")" 2>/dev/null; then
            break
        fi
        sleep 0.1
    done
    echo "cupsd for $name did not start:" >&2
    cat "$root/log/cupsd.out" "$root/log/error_log" >&2 2>/dev/null || true
    return 1
}

add_printer() {
    # lpadmin warns that printer drivers are deprecated; only a failure matters here.
    CUPS_SERVER="$dir/pdf.sock" lpadmin -p "$1" -E -v "$2" -P "$ppd" "${@:3}" 2>/dev/null
}

case $action in
start)
    stop_all
    rm -rf "$dir"
    mkdir -p "$dir"
    if [[ $(id -u) -ne 0 ]]; then
        echo "the private print spoolers need root (the PDF backend runs only as root)" \
            >"$dir/unavailable"
        echo "cups-test-env: $(<"$dir/unavailable"); printing tests will skip" >&2
        exit 0
    fi
    for tool in cupsd lpadmin lpstat cupsreject cupsdisable; do
        if ! command -v "$tool" >/dev/null; then
            echo "cups-test-env: $tool is missing; run scripts/install-deps.sh" >&2
            exit 1
        fi
    done
    mkdir -p "$dir/out" "$dir/cups-pdf-spool"
    chmod 0755 "$dir/out"
    cat >"$pdfconf" <<CONF
Out $dir/out
AnonDirName $dir/out
Spool $dir/cups-pdf-spool
Log $dir/pdf/log
Grp root
CONF
    # A folder below a device file can never be made: every job of this backend fails.
    cat >"$brokenconf" <<CONF
Out /dev/null/out
AnonDirName /dev/null/out
Spool $dir/cups-pdf-spool
Log $dir/pdf/log
Grp root
CONF
    trap 'stop_all' ERR
    start_server pdf
    start_server bare
    add_printer BrackenscribePDF "cups-pdf:/$instance"
    add_printer BrackenscribeSpare "cups-pdf:/$instance"
    add_printer BrackenscribeRejecting "cups-pdf:/$instance"
    add_printer BrackenscribeBroken "cups-pdf:/${instance}broken" -o printer-error-policy=abort-job
    add_printer BrackenscribePaused "cups-pdf:/$instance"
    export CUPS_SERVER="$dir/pdf.sock"
    cupsreject -r "closed for the tests" BrackenscribeRejecting
    cupsdisable -r "paused for the tests" BrackenscribePaused
    lpadmin -d BrackenscribePDF
    lpstat -d -p
    ;;
stop)
    stop_all
    rm -rf "$dir"
    ;;
*)
    echo "usage: $0 start|stop /absolute/dir" >&2
    exit 2
    ;;
esac
