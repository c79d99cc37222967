#!/usr/bin/env bash
# Runs `ctest --preset PRESET` with the remaining arguments and fails when a test was skipped or
# disabled that tests/allowed-skips.txt does not name: a test that could not run has not passed.
# The skips are read from ctest's JUnit report, and every one is printed.
#
#     scripts/ctest-no-skips.sh asan -j5
#     scripts/ctest-no-skips.sh default -R HttpClient
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
allow_list="$root/tests/allowed-skips.txt"

if [[ $# -lt 1 || "$1" == -* ]]; then
    echo "usage: $0 PRESET [ctest arguments...]" >&2
    exit 2
fi
preset="$1"
shift

# The allow-list: "<ctest test name>  # <why it is skipped>" a line; other lines starting with # are comments.
declare -A allowed=()
line_number=0
while IFS= read -r line || [[ -n "$line" ]]; do
    line_number=$((line_number + 1))
    [[ "$line" =~ ^[[:space:]]*(#|$) ]] && continue
    name="${line%%#*}"
    name="${name%"${name##*[![:space:]]}"}"
    name="${name#"${name%%[![:space:]]*}"}"
    reason=""
    [[ "$line" == *"#"* ]] && reason="${line#*#}"
    if [[ -z "${reason//[[:space:]]/}" ]]; then
        echo "ctest-no-skips: $allow_list:$line_number: \"$name\" gives no reason after #" >&2
        exit 2
    fi
    allowed["$name"]="${reason# }"
done < "$allow_list"

report="$(mktemp -t ctest-junit.XXXXXX)"
trap 'rm -f "$report"' EXIT

cd "$root"
status=0
ctest --preset "$preset" --output-junit "$report" "$@" || status=$?

if [[ ! -s "$report" ]]; then
    echo "ctest-no-skips: ctest wrote no JUnit report, so its skips are unknown" >&2
    exit $((status != 0 ? status : 1))
fi

# One "name<TAB>why" line per test that did not run: status "notrun" (a skip, or a program that
# could not be started) or "disabled". ctest writes each <testcase ...> tag on one line.
skipped="$(awk '
    function unescape(s) {
        gsub(/&lt;/, "<", s); gsub(/&gt;/, ">", s); gsub(/&quot;/, "\"", s); gsub(/&apos;/, "\047", s)
        gsub(/&amp;/, "\\&", s)
        return s
    }
    function attribute(line, key) {
        if (!match(line, " " key "=\"[^\"]*\"")) return ""
        return unescape(substr(line, RSTART + length(key) + 3, RLENGTH - length(key) - 4))
    }
    /<testcase / {
        current = ""
        status = attribute($0, "status")
        if (status == "disabled") print attribute($0, "name") "\tdisabled"
        else if (status == "notrun") current = attribute($0, "name")
        next
    }
    current != "" && /<skipped / { print current "\t" attribute($0, "message"); current = ""; next }
    current != "" && /<\/testcase>/ { print current "\tnot run"; current = "" }
' "$report")"

unexpected=()
on_purpose=()
while IFS=$'\t' read -r name why; do
    [[ -z "$name" ]] && continue
    if [[ -n "${allowed[$name]+set}" ]]; then
        on_purpose+=("$name ($why): ${allowed[$name]}")
    else
        unexpected+=("$name ($why)")
    fi
done <<< "$skipped"

if [[ ${#on_purpose[@]} -gt 0 ]]; then
    echo "ctest-no-skips: ${#on_purpose[@]} test(s) skipped on purpose:"
    printf '    %s\n' "${on_purpose[@]}"
fi
if [[ ${#unexpected[@]} -gt 0 ]]; then
    echo "ctest-no-skips: ${#unexpected[@]} test(s) did not run and are not in tests/allowed-skips.txt:" >&2
    printf '    %s\n' "${unexpected[@]}" >&2
    exit $((status != 0 ? status : 1))
fi
exit "$status"
