#!/usr/bin/env bash
# dravolint-invoke from the shell, on a real temporary folder and a private data folder:
# the scan's events, an apply undone, the exact refusal texts, and nothing changed by them.
#   invoke_test.sh path/to/dravolint-invoke
set -u
INVOKE="$1"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
export XDG_DATA_HOME="$WORK/xdg"
export HOME="$WORK/home"
DATA="$XDG_DATA_HOME/app.dravolint.desktop"
failures=0

fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# expect NAME WANT_STATUS WANT_STDOUT WANT_STDERR -- ARGS...: runs the tool, compares all three.
expect() {
  local name="$1" want_status="$2" want_out="$3" want_err="$4"
  shift 5
  local out err status
  out="$("$INVOKE" "$@" 2>"$WORK/stderr")"
  status=$?
  err="$(cat "$WORK/stderr")"
  [[ "$status" == "$want_status" ]] || fail "$name: exit $status, wanted $want_status ($err)"
  [[ "$out" == "$want_out" ]] || fail "$name: stdout [$out], wanted [$want_out]"
  [[ "$err" == "$want_err" ]] || fail "$name: stderr [$err], wanted [$want_err]"
}

tree() { (cd "$1" && find . -print | LC_ALL=C sort); }

STANDARD='{"name":"Tidy","separator":"-","fields":[{"name":"Name","kind":{"type":"text"},"case":"lower","optional":false}],"lowercase_ext":true,"allowed_ext":[],"apply_ext":[],"ignore":["*.bak"],"transforms":[],"title":null}'

mkdir -p "$WORK/job/sub"
printf 'a' >"$WORK/job/A 101.dwg"
printf 'b' >"$WORK/job/sub/B 2.dwg"
printf 'c' >"$WORK/job/ok.dwg"
printf 'd' >"$WORK/job/old.bak"
BEFORE="$(tree "$WORK/job")"

# Refusals first: none of them may create the data folder or touch the job folder.
expect unknown_command 1 "" "Command scan_Folder not found" -- scan_Folder '{}'
expect missing_id 1 "" \
  "invalid args \`id\` for command \`rollback_batch\`: command rollback_batch missing required key id" \
  -- rollback_batch
expect id_as_text 1 "" \
  "invalid args \`id\` for command \`rollback_batch\`: invalid type: string \"7\", expected i64" \
  -- rollback_batch '{"id":"7"}'
expect camel_case_fields 1 "" \
  "invalid args \`items\` for command \`apply_renames\`: missing field \`old_path\`" \
  -- apply_renames "{\"items\":[{\"oldPath\":\"$WORK/job/ok.dwg\",\"newName\":\"x.dwg\"}]}"
expect not_json 1 "" "the arguments are not valid JSON" -- apply_renames '{"items":'
# An input that never ends is refused once it passes the cap, not held in memory until killed.
# Taking in a quarter of a gigabyte costs seconds of page faults, minutes on a loaded virtual
# machine: the limit only stops a program that never refuses.
endless_err="$(yes '{"items":[' | timeout 900 "$INVOKE" apply_renames - 2>&1 >/dev/null)"
endless_status=$?
[[ "$endless_status" == 1 && "$endless_err" == "the arguments are longer than 256 MiB" ]] ||
  fail "endless stdin: exit $endless_status, stderr [$endless_err]"
expect non_web_url 1 "" "refused to open a non-web URL" -- open_url '{"url":"file:///etc/passwd"}'
[[ -e "$DATA" ]] && fail "a refused command made the data folder"
[[ "$(tree "$WORK/job")" == "$BEFORE" ]] || fail "a refused command changed the job folder"

# libcurl, libsecret and GIO are opened when a command first needs them, never at start:
# linked in, they made every start (every fresh scan) some 30 ms slower.
loaded="$(LD_TRACE_LOADED_OBJECTS=1 "$INVOKE")"
for lib in libcurl libsecret libgio libglib; do
  [[ "$loaded" == *"$lib"* ]] && fail "dravolint-invoke loads $lib at start"
done

version="$("$INVOKE" app_version)" || fail "app_version failed"
[[ "$version" =~ ^\"[0-9]+\.[0-9]+\.[0-9]+\"$ ]] || fail "app_version: $version"

# The scan with its events: the result on stdout, one event per line on stderr.
expect scan_with_events 0 \
  "{\"root\":\"$WORK/job\",\"total\":3,\"compliant\":1,\"proposals\":[{\"old_name\":\"A 101.dwg\",\"new_name\":\"a-101.dwg\",\"path\":\"$WORK/job/A 101.dwg\",\"status\":\"fix\",\"reason\":\"fixed: Name format\"},{\"old_name\":\"B 2.dwg\",\"new_name\":\"b-2.dwg\",\"path\":\"$WORK/job/sub/B 2.dwg\",\"status\":\"fix\",\"reason\":\"fixed: Name format\"}],\"unreadable\":0,\"linked_folders\":[],\"ignored\":1}" \
  '{"event":"scan:progress","payload":{"phase":"checking","done":0,"total":3}}
{"event":"scan:progress","payload":{"phase":"checking","done":3,"total":3}}' \
  -- --events scan_folder "{\"path\":\"$WORK/job\",\"ruleset\":$STANDARD}"
expect scan_without_events 0 "$("$INVOKE" scan_folder "{\"path\":\"$WORK/job\",\"ruleset\":$STANDARD}")" "" \
  -- scan_folder "{\"path\":\"$WORK/job\",\"ruleset\":$STANDARD}"

# Apply two renames (arguments from stdin), then undo the batch: the folder is as before.
ITEMS="{\"items\":[{\"old_path\":\"$WORK/job/A 101.dwg\",\"new_name\":\"a-101.dwg\"},{\"old_path\":\"$WORK/job/sub/B 2.dwg\",\"new_name\":\"b-2.dwg\"}]}"
out="$(printf '%s' "$ITEMS" | "$INVOKE" apply_renames -)" || fail "apply_renames failed"
[[ "$out" == '{"batch_id":1,"applied":2,"skipped":0,"messages":[],"not_done":[]}' ]] || fail "apply_renames: $out"
[[ -f "$WORK/job/a-101.dwg" && -f "$WORK/job/sub/b-2.dwg" ]] || fail "the renames did not happen"
[[ "$(stat -c %a "$DATA")" == 700 ]] || fail "the data folder is not private"
expect rollback 0 '{"batch_id":1,"applied":2,"skipped":0,"messages":[],"not_done":[]}' "" -- rollback_batch '{"id":1}'
[[ "$(tree "$WORK/job")" == "$BEFORE" ]] || fail "rollback did not restore the folder"
[[ "$(cat "$WORK/job/A 101.dwg")" == a ]] || fail "the restored file lost its contents"

# A result larger than a pipe holds comes through a pipe whole, the same bytes as into a file.
mkdir -p "$WORK/big"
for i in $(seq 1 800); do : >"$WORK/big/Bad Name $i.dwg"; done
BIG_ARGS="{\"path\":\"$WORK/big\",\"ruleset\":$STANDARD}"
"$INVOKE" scan_folder "$BIG_ARGS" >"$WORK/big.json" || fail "the large scan failed"
"$INVOKE" scan_folder "$BIG_ARGS" | cat >"$WORK/big-piped.json"
(($(stat -c %s "$WORK/big.json") > 65536)) || fail "the large scan's result is smaller than a pipe"
cmp -s "$WORK/big.json" "$WORK/big-piped.json" || fail "the large result differs through a pipe"
[[ "$(tail -c 1 "$WORK/big-piped.json" | od -An -c | tr -d ' ')" == '\n' ]] ||
  fail "the large result does not end in a newline"

# Arguments as long as the tool reads are held twice at most while they are checked, parsed
# and read, never copy after copy: a search of 48 MiB of text peaks, above a small search,
# under two and a half times the text, and answers the plain limit.
peak_kb() {  # peak_kb FILE: the tool's peak resident memory with FILE as its arguments
  python3 -c 'import resource, subprocess, sys
subprocess.run([sys.argv[1], "search_changes", "-"], stdin=open(sys.argv[2], "rb"),
               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)' "$INVOKE" "$1"
}
{ printf '{"filters":{"text":"'; head -c $((48 << 20)) /dev/zero | tr '\0' a; printf '"}}'; } \
  >"$WORK/huge-args.json"
printf '{"filters":{"text":"a"}}' >"$WORK/small-args.json"
expect huge_search_text 1 "" \
  "The search text is too long: search for at most 10,000 characters." \
  -- search_changes "$(head -c 30000 "$WORK/huge-args.json")\"}}"
if command -v python3 >/dev/null; then
  floor="$(peak_kb "$WORK/small-args.json")"
  huge="$(peak_kb "$WORK/huge-args.json")"
  (((huge - floor) * 2 < 5 * (48 << 10))) ||
    fail "48 MiB of arguments peaked at $huge KB, a small search at $floor KB"
else
  fail "python3 is missing: the peak of huge arguments was not measured"
fi
rm -f "$WORK/huge-args.json"

# Settings through the same data folder as the program.
expect set_tray 0 "null" "" -- set_close_to_tray '{"enabled":true}'
expect get_tray 0 "true" "" -- get_close_to_tray

# A source folder swapped for a link to an outside folder of same-named files while a move
# batch runs. strace stops the tool right after its first file has moved (a SIGSTOP injected
# at that rename; the stop is read from strace's own lines), the folder is swapped, and the
# tool goes on: the later rows are skipped, nothing outside moves or comes in, and once the
# folder is back, undo restores the tree.
SWAP="$WORK/swap/job"
OUTSIDE="$WORK/swap/outside"
mkdir -p "$SWAP/a/src" "$OUTSIDE"
for i in 1 2 3; do
  printf 'ours' >"$SWAP/a/src/f$i.dwg"
  printf 'outside!' >"$OUTSIDE/f$i.dwg"
done
swap_before="$(tree "$SWAP")"
outside_state() { tree "$OUTSIDE" && cat "$OUTSIDE"/*; }
outside_before="$(outside_state)"
moves=""
for i in 1 2 3; do moves+="{\"old_path\":\"$SWAP/a/src/f$i.dwg\",\"new_path\":\"$SWAP/dest/f$i.dwg\"},"; done
mkfifo "$WORK/swap.trace"
strace -f -qq -o "$WORK/swap.trace" -e trace=renameat2 -e inject=renameat2:signal=SIGSTOP:when=1 \
  "$INVOKE" apply_reorg "{\"root\":\"$SWAP\",\"items\":[${moves%,}]}" >"$WORK/swap.out" 2>&1 &
tracer=$!
exec 3<"$WORK/swap.trace"
while IFS= read -r line <&3; do [[ "$line" == *"stopped by SIGSTOP"* ]] && break; done
mv "$SWAP/a/src" "$SWAP/held" && ln -s "$OUTSIDE" "$SWAP/a/src"
kill -CONT "$(pgrep -P "$tracer")"
cat <&3 >/dev/null
exec 3<&-
wait "$tracer" || fail "swapped source: apply_reorg failed: $(cat "$WORK/swap.out")"
swap_out="$(cat "$WORK/swap.out")"
swap_id="$(sed -n 's/^{"batch_id":\([0-9]*\),.*/\1/p' <<<"$swap_out")"
[[ "$swap_out" == "{\"batch_id\":$swap_id,\"applied\":1,\"skipped\":2,\"messages\":[\"skipped (source outside audited folder): $SWAP/a/src/f2.dwg\",\"skipped (source outside audited folder): $SWAP/a/src/f3.dwg\"],\"not_done\":[{\"old_path\":\"$SWAP/a/src/f2.dwg\",\"reason\":\"outside folder\"},{\"old_path\":\"$SWAP/a/src/f3.dwg\",\"reason\":\"outside folder\"}]}" ]] ||
  fail "swapped source: $swap_out"
[[ "$(outside_state)" == "$outside_before" ]] || fail "swapped source: the outside folder changed"
rm "$SWAP/a/src" && mv "$SWAP/held" "$SWAP/a/src"
expect swapped_source_undo 0 "{\"batch_id\":$swap_id,\"applied\":1,\"skipped\":0,\"messages\":[],\"not_done\":[]}" "" \
  -- rollback_batch "{\"id\":$swap_id}"
[[ "$(tree "$SWAP")" == "$swap_before" ]] || fail "swapped source: undo did not restore the folder"
[[ "$(cat "$SWAP"/a/src/*)" == oursoursours ]] || fail "swapped source: a file came in from outside"

# What the scan asks the system beyond its listings, counted from strace's lines: each folder
# is opened once, for its listing, and its flags come with the statx that tells its identity;
# only the folders with a row to mark are asked whether they take new names, never one whose
# names all comply; each fix's file is asked once whether the system holds it, by its name in
# the folder held open (its whole path is not walked again), and no compliant file is.
CALLS="$WORK/calls"
for f in 1 2 3 4; do
  mkdir -p "$CALLS/ok-$f" "$CALLS/fix-$f"
  for i in 1 2 3; do : >"$CALLS/ok-$f/plan$i.dwg" && : >"$CALLS/fix-$f/Plan $i.dwg"; done
done
strace -f -qq -o "$WORK/calls.trace" -e trace=openat,ioctl,statx,faccessat,faccessat2 \
  "$INVOKE" scan_folder "{\"path\":\"$CALLS\",\"ruleset\":$STANDARD}" >"$WORK/calls.out" 2>&1 ||
  fail "counted scan: $(cat "$WORK/calls.out")"
[[ "$(grep -o '"status":"fix"' "$WORK/calls.out" | wc -l)" == 12 ]] || fail "counted scan: $(cat "$WORK/calls.out")"
while read -r what pattern want; do
  got="$(grep -cE "$pattern" "$WORK/calls.trace")"
  [[ "$got" == "$want" ]] || fail "counted scan: $got $what, wanted $want"
done <<EOF_CALLS
folders-with-fixes-opened openat\(.*$CALLS/fix-[0-9]/?., 4
complying-folders-opened openat\(.*$CALLS/ok-[0-9]/?., 4
folders-opened-again-to-ask openat\(.*O_PATH 0
folders-asked-if-they-take-names faccessat2?\( 4
fixes-asked-if-held-by-name statx\([0-9]+,.\"Plan.[0-9]\.dwg 12
fixes-asked-by-whole-path statx\(AT_FDCWD,.*Plan.[0-9]\.dwg 0
compliant-files-asked statx\(.*plan[0-9]\.dwg 0
EOF_CALLS

# The walk keeps a folder open for the questions of its fixes, but never one per folder: 300
# folders, each with a fix waiting to be judged when the walk ends, scanned with room for
# fewer descriptors than that, are all listed and all asked; and so they are under a limit
# lower than the folders the walk keeps open at most (a service started with a small
# `ulimit -n`), where a folder kept too many would leave every folder after it unlisted.
MANY="$WORK/many"
for f in $(seq 1 300); do mkdir -p "$MANY/f$f" && : >"$MANY/f$f/Plan $f.dwg"; done
for limit in 200 32 16; do
  (ulimit -n "$limit" && "$INVOKE" scan_folder "{\"path\":\"$MANY\",\"ruleset\":$STANDARD}") \
    >"$WORK/many.out" 2>&1 || fail "many folders, ulimit -n $limit: $(cat "$WORK/many.out")"
  [[ "$(grep -o '"status":"fix"' "$WORK/many.out" | wc -l)" == 300 ]] ||
    fail "many folders, ulimit -n $limit: not every fix found: $(head -c 300 "$WORK/many.out")"
  grep -q '"unreadable":0' "$WORK/many.out" ||
    fail "many folders, ulimit -n $limit: a folder could not be listed"
done

# Nor does the scan hold so many folders open at once (those it keeps, those listed ahead of
# its walk, those its judging threads ask) that the process's table of descriptors must grow
# past the 64 it starts with, which stalls every thread: 300 folders of 30 files each, enough
# that the judging runs beside the walk, and no descriptor it is given numbered 64 or more.
for f in $(seq 1 300); do
  for i in $(seq 1 30); do : >"$MANY/f$f/Plan $f $i.dwg"; done
done
strace -f -qq -o "$WORK/many.trace" -e trace=openat,open,dup,dup3,inotify_init1,eventfd2,socket \
  "$INVOKE" scan_folder "{\"path\":\"$MANY\",\"ruleset\":$STANDARD}" >"$WORK/many.out" 2>&1 ||
  fail "many files: $(head -c 300 "$WORK/many.out")"
[[ "$(grep -o '"status":"fix"' "$WORK/many.out" | wc -l)" == 9300 ]] ||
  fail "many files: not every fix found: $(head -c 300 "$WORK/many.out")"
highest="$(grep -oE '= [0-9]+$' "$WORK/many.trace" | awk '{print $2}' | sort -n | tail -n 1)"
((${highest:-999} < 64)) || fail "many files: a descriptor numbered ${highest:-?} was opened"

if ((failures > 0)); then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "dravolint-invoke: all checks passed"
