#!/usr/bin/env bash
# Prints through File > Print Source and the real print dialog to the PDF printer of the private
# spooler that scripts/cups-test-env.sh runs (CUPS_SERVER and BS_CUPS_DIR name it): one job of
# one page, which shows the editor in the colours of the settings.
#   print.sh PATH-TO-brackenscribe
source "$(dirname "$0")/lib.sh"

if [[ -z ${BS_CUPS_DIR:-} || -z ${CUPS_SERVER:-} ]]; then
    e2e_fail "BS_CUPS_DIR and CUPS_SERVER must name the private spooler"
fi
if [[ -e $BS_CUPS_DIR/unavailable ]]; then
    echo "SKIP: $(<"$BS_CUPS_DIR/unavailable")"
    exit 77
fi
for tool in pdfinfo pdfimages convert; do
    command -v "$tool" >/dev/null || e2e_fail "$tool is missing; run scripts/install-deps.sh"
done
# A destination named in the environment would overrule the spooler's default printer.
unset LPDEST PRINTER

# A purple background, which nothing else on the page has.
e2e_write_settings 17 12 0 5
printf 'program Printed;\nbegin\nend.\n' >"$work/printed.pas"

printed_files() {
    find "$BS_CUPS_DIR/out" -maxdepth 1 -name '*.pdf' -printf '%f\n' | sort
}
pdfs_before=$(printed_files)
page_log=$BS_CUPS_DIR/pdf/log/page_log
logged_jobs() {
    if [[ -e $page_log ]]; then wc -l <"$page_log"; else echo 0; fi
}
jobs_before=$(logged_jobs)

e2e_start "$work/printed.pas"
e2e_wait_active "Brackenscribe"
e2e_menu f p
e2e_wait_active "Print"
e2e_wait_text "$e2e_window" "BrackenscribePDF"
e2e_keys Return
e2e_wait "the print dialog to close" e2e_dialog_gone "Print"
e2e_wait_active "Brackenscribe"

new_pdf() {
    comm -13 <(printf '%s\n' "$pdfs_before") <(printed_files) | grep .
}
e2e_wait "the PDF printer to write a file" eval 'new_pdf >/dev/null'
pdf="$BS_CUPS_DIR/out/$(new_pdf | head -n 1)"
e2e_job_logged() {
    (($(logged_jobs) > jobs_before))
}
e2e_wait "the spooler to log the job" e2e_job_logged
job=$(tail -n +"$((jobs_before + 1))" "$page_log")
[[ $job =~ ^BrackenscribePDF\|[0-9]+\|1\|$ ]] ||
    e2e_fail "expected one job of one copy on BrackenscribePDF in the page log, found: $job"
pages=$(pdfinfo "$pdf" | awk '/^Pages:/ {print $2}')
[[ $pages == 1 ]] || e2e_fail "expected a PDF of one page, found $pages pages"
# The spooler's PDF holds the editor's picture as one image, resampled to its own resolution.
images=$(pdfimages -list "$pdf" | tail -n +3 | wc -l)
((images == 1)) || e2e_fail "expected the page to hold one picture, found $images"
pdfimages -png "$pdf" "$work/picture"
# Pixels close to the background colour, and pixels off it inside the frame (text), counted in
# the upper fifth and in the lower half of the picture.
read -r width height background upper lower < <(
    convert "$work/picture-000.png" -depth 8 txt:- | awk -F'[:,() ]+' '
        NR == 1 { w = $5; h = $6; next }
        {
            x = $1; y = $2; r = $3; g = $4; b = $5
            near = (r - 128) ^ 2 + g ^ 2 + (b - 128) ^ 2 <= 12 ^ 2
            if (near) background++
            else if (x > 3 && x < w - 4 && y > 3 && y < h - 4) {
                if (y < h / 5) upper++
                if (y > h / 2) lower++
            }
        }
        END { print w, h, background + 0, upper + 0, lower + 0 }')
((background * 10 >= width * height * 7)) ||
    e2e_fail "expected a picture mostly in the purple background, found $background of $((width * height)) pixels"
((upper > 0 && lower == 0)) ||
    e2e_fail "expected the text's three lines at the top of the picture only, found $upper pixels off the background at the top and $lower in the lower half"
e2e_pass "Print Source prints one page with the editor's picture in its colours to the default printer"
