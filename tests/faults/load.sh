#!/usr/bin/env bash
# Documents named on the command line: odd bytes load without loss; what is not a readable regular
# file of a size the editor takes is refused with a clear message, without waiting, without a huge
# allocation and without writing anything.
source "$(dirname "$0")/lib.sh"

# Starts the program with the path as its command line, its settings directory in $work/exe.
start_with() { # path [runner...]
    mkdir -p "$work/exe"
    local path=$1
    shift
    output=$("${@:-drive}" start "$work/exe" "$path" 2>>"$work/stderr")
}

# Starts with the file and checks that the editor holds exactly the expected bytes.
expect_loaded() { # path expected-bytes-file [runner...]
    local before
    before=$(snapshot "$dir")
    start_with "$1" "${@:3}"
    expect_no_line "$output" "^box:"
    expect_line "$output" "text: $(stat -c %s "$2") $(md5sum <"$2" | cut -d' ' -f1)"
    expect_eq "the directory after the start" "$before" "$(snapshot "$dir")"
    expect_entries "$work/exe"
}

# Starts with the path and checks the refusal: the message, an empty editor, nothing written.
expect_refused() { # path message [runner...]
    local before
    before=$(snapshot "$dir")
    start_with "$1" "${@:3}"
    expect_line "$output" "box: $2"
    expect_line "$output" "text: 0 d41d8cd98f00b204e9800998ecf8427e"
    expect_line "$output" "modified: 0"
    expect_eq "the directory after the start" "$before" "$(snapshot "$dir")"
    expect_entries "$work/exe"
}

# name | file bytes (printf format) | the editor's text as it saves it
lossless=(
    "zero bytes|a\0b\0\0\r\nc\0|a\0b\0\0\r\nc\0"
    "invalid UTF-8 and a surrogate's bytes|\xff\xfe\xc3(\xed\xa0\x80\r\nz\xc0|\xff\xfe\xc3(\xed\xa0\x80\r\nz\xc0"
    "every kind of line break|a\rb\nc\r\nd\n\re\r\r\n|a\r\nb\r\nc\r\nd\r\n\r\ne\r\n\r\n"
    "a byte-order mark and a paragraph separator|\xef\xbb\xbfx\xe2\x80\xa9y|\xef\xbb\xbfx\xe2\x80\xa9y"
)
for row in "${lossless[@]}"; do
    IFS='|' read -r name bytes expected <<<"$row"
    begin "document with $name"
    # shellcheck disable=SC2059 # formats, for their escapes
    printf -- "$bytes" >"$dir/unit.pas"
    # shellcheck disable=SC2059
    printf -- "$expected" >"$work/expected"
    expect_loaded "$dir/unit.pas" "$work/expected"
done

begin "1 GB sparse document: refused from its size, never read"
truncate -s 1G "$dir/huge.pas"
# Far less memory than reading the file would take; strace shows whether it was read at all.
limit=(timeout -k 5 20 prlimit --as=$((768 * 1024 * 1024)))
if strace_works; then
    limit+=(strace -f -qq -o "$work/strace.log" -e trace=read,pread64,readv,mmap -P "$dir/huge.pas")
fi
expect_refused "$dir/huge.pas" "Text exceeds memo capacity." "${limit[@]}" "$driver"
if [[ -s $work/strace.log ]]; then
    fail "the file was read: $(head -c 300 "$work/strace.log")"
fi

begin "FIFO without a writer"
mkfifo "$dir/pipe.pas"
expect_refused "$dir/pipe.pas" "Cannot open file $dir/pipe.pas."

begin "/dev/zero"
expect_refused /dev/zero "Cannot open file /dev/zero."

begin "device node made here"
if need_root; then
    if ! mknod "$dir/zero.pas" c 1 5 2>/dev/null; then
        skip "cannot make device nodes here"
    else
        expect_refused "$dir/zero.pas" "Cannot open file $dir/zero.pas."
    fi
fi

begin "directory"
mkdir "$dir/folder.pas"
expect_refused "$dir/folder.pas" "Cannot open file $dir/folder.pas."

begin "/proc/self/status, a file that reports no size"
start_with /proc/self/status
expect_no_line "$output" "^box:"
grep -qE '^text: [1-9][0-9]* ' <<<"$output" || fail "nothing was loaded: $output"

# Some files of the kernel's own file systems are regular files that wait for data that may
# never come (tracefs's trace_pipe, /proc/kmsg). Reading one must not hang the program.
begin "a kernel file that waits for data (trace_pipe): no hang"
if need_namespace; then
    if ! { mkdir "$dir/trace" && mount -t tracefs nodev "$dir/trace"; } 2>/dev/null ||
        [[ ! -f $dir/trace/trace_pipe ]]; then
        skip "cannot mount tracefs here"
    else
        start_with "$dir/trace/trace_pipe" timeout -k 5 15 "$driver"
        expect_line "$output" "box: Cannot open file $dir/trace/trace_pipe."
        umount "$dir/trace"
    fi
fi

begin "dangling link"
ln -s missing.pas "$dir/link.pas"
expect_refused "$dir/link.pas" "Cannot open file $dir/link.pas."

begin "nonexistent path"
expect_refused "$dir/missing/unit.pas" "Cannot open file $dir/missing/unit.pas."

begin "unreadable file"
if need_root; then
    printf 'secret' >"$dir/secret.pas"
    chmod 0600 "$dir/secret.pas"
    chmod 0777 "$work"
    expect_refused "$dir/secret.pas" "Cannot open file $dir/secret.pas." \
        timeout -k 5 "$drive_limit" setpriv --reuid=$nobody_id --regid=$nobody_id \
        --clear-groups "$driver"
fi

# Qt's file names are Unicode: a name that is not valid UTF-8 cannot be reached through one, so
# it must be refused rather than another file opened or created.
begin "a name that is not valid UTF-8"
printf 'text' >"$dir/$(printf 'bad\xff.pas')"
printf 'other' >"$dir/$(printf 'bad\xef\xbf\xbd.pas')"
start_with "$dir/$(printf 'bad\xff.pas')"
grep -q "^box: Cannot open file $dir/bad" <<<"$output" || fail "no refusal: $output"
expect_line "$output" "text: 0 d41d8cd98f00b204e9800998ecf8427e"

# The capacity counts the text as the program saves it, CR LF between lines. A file of the
# capacity with LF line ends would make a larger file once saved, which could not be opened
# again: it is refused. A file at the capacity with CR LF line ends, the largest the program ever
# writes, is taken, written, and taken again. The loads here are held to a capacity of 256 MiB,
# so that the files stay small enough for any machine.
capacity=$((256 * 1024 * 1024))
# Puts bytes ($2, a printf format) at each of the offsets $3... of file $1, keeping its size.
patch_bytes() { # file format offset...
    local file=$1 format=$2 offset
    shift 2
    for offset in "$@"; do
        # shellcheck disable=SC2059
        printf -- "$format" | dd of="$file" bs=1 seek="$offset" conv=notrunc status=none
    done
}

begin "a file of the capacity with LF line ends: refused, its saved text would exceed it"
truncate -s "$capacity" "$dir/lf.pas"
patch_bytes "$dir/lf.pas" '\n' 100 $((capacity / 2)) $((capacity - 1))
output=$(drive load "$dir/lf.pas" "$capacity")
expect_eq "the load" "box: Text exceeds memo capacity." "$output"

# The line breaks are counted as the bytes come: a file within the capacity by its size, whose
# lone CRs each become CR LF, passes the capacity halfway through and is refused there, the rest
# never read (strace counts the bytes read).
begin "a file of lone CRs within the capacity by its size: refused halfway, the rest never read"
if ! strace_works; then
    skip "no strace, or it may not trace here"
else
    returns=$((64 * 1024 * 1024))
    head -c "$returns" /dev/zero | tr '\0' '\r' >"$dir/returns.pas"
    output=$(timeout -k 5 "$drive_limit" strace -f -qq -o "$work/strace.log" -e trace=read \
        -P "$dir/returns.pas" "$driver" load "$dir/returns.pas" "$returns" 2>>"$work/stderr")
    expect_eq "the load" "box: Text exceeds memo capacity." "$output"
    read_bytes=$(awk '/= [0-9]+$/ { total += $NF } END { print total + 0 }' "$work/strace.log")
    ((read_bytes >= returns / 2 && read_bytes < returns * 3 / 4)) ||
        fail "$read_bytes of the file's $returns bytes were read before the refusal"
    echo "      (read before the refusal: $read_bytes of $returns bytes)"
fi

begin "a file of the capacity with CR LF line ends: loaded, saved, and loaded again"
if (($(free_bytes "$scratch") < 1024 * 1024 * 1024)); then
    skip "less than 1 GB free in $scratch"
else
    truncate -s "$capacity" "$dir/crlf.pas"
    patch_bytes "$dir/crlf.pas" '\r\n' 100 $((capacity / 2)) $((capacity - 2))
    first=$(drive load "$dir/crlf.pas" "$capacity")
    expect_line "$first" "loaded: $capacity $(md5sum <"$dir/crlf.pas" | cut -d' ' -f1)"
    expect_eq "the save" "ok" "$(drive write "$dir/saved.pas" <"$dir/crlf.pas")"
    expect_eq "the saved file loaded again" "$first" "$(drive load "$dir/saved.pas" "$capacity")"
fi

finish
