#!/usr/bin/env bash
# The WebKitGTK files dealt to parts (scripts/webkit_parts.sh), on a stand-in checkout of
# three files of different sizes: each part count deals every file to exactly one part, and a
# part left with no file lists nothing and fails, rather than hand node --test an empty name
# (it then runs every test file it finds under the checkout, the Chromium suites and all).
#   webkit_parts_test.sh SOURCE_DIR
set -u
SOURCE="$1"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
failures_seen=0
fail() { echo "FAIL: $*" >&2; failures_seen=$((failures_seen + 1)); }

mkdir -p "$WORK/tests/webkit" "$WORK/tests/flows"
# big.test.mjs runs a flow, so its weight is its own lines and the flow's.
printf 'import "../flows/big.flow.mjs";\n' >"$WORK/tests/webkit/big.test.mjs"
seq 1 40 | sed 's|^|// |' >"$WORK/tests/flows/big.flow.mjs"
seq 1 20 | sed 's|^|// |' >"$WORK/tests/webkit/middle.test.mjs"
seq 1 5 | sed 's|^|// |' >"$WORK/tests/webkit/small.test.mjs"
printf '// not a test file\n' >"$WORK/tests/webkit/driver.mjs"
# A test file that passes, outside the WebKitGTK folder: a part that ran node --test with an
# empty name would find it and pass.
mkdir -p "$WORK/tests/page"
printf 'import test from "node:test";\ntest("elsewhere", () => {});\n' \
  >"$WORK/tests/page/elsewhere.test.mjs"

# in_checkout COMMAND...: COMMAND with the dealing functions, in the stand-in checkout.
in_checkout() {
  (
    cd "$WORK" || exit 1
    source "$SOURCE/scripts/webkit_parts.sh"
    "$@"
  )
}

W=tests/webkit
cases=(
  # parts  part  files, in order ("-" none)
  "1|1|$W/big.test.mjs $W/middle.test.mjs $W/small.test.mjs"
  "2|1|$W/big.test.mjs"
  "2|2|$W/middle.test.mjs $W/small.test.mjs"
  "3|3|$W/small.test.mjs"
  "4|4|-"
)
for row in "${cases[@]}"; do
  IFS='|' read -r parts part want <<<"$row"
  # Read as webkit_tests reads it: a line a file, so an empty part's one empty line is a file.
  mapfile -t listed < <(in_checkout webkit_files "$part" "$parts")
  got="${listed[*]}"
  ((${#listed[@]} > 0)) || got="-"
  [[ "$got" == "$want" ]] || fail "part $part of $parts listed ${#listed[@]} [$got], not [$want]"
done

# The part with no file fails, saying so, and runs nothing.
out="$(in_checkout webkit_tests 4 4 2>&1)"
status=$?
[[ "$status" != 0 && "$out" == "no WebKitGTK test files for part 4 of 4" ]] ||
  fail "an empty part ended $status, printing [$out]"

if ((failures_seen > 0)); then
  echo "$failures_seen failure(s)" >&2
  exit 1
fi
echo "the WebKitGTK parts: all checks passed"
