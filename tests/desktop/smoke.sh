#!/usr/bin/env bash
# The real desktop program under a virtual X server with a fresh data folder. Each run checks
# its own bridge from inside the page (a command round trip, an unknown command, an event
# sent from another thread, the content security policy, refused navigation, the minimum
# window size), saves a screenshot and ends by closing its window. Later runs must find what
# the first stored in the page's local storage. Crash reports switched on send nothing when
# nothing is queued, and the start-up upload clears what it handled. Last, a second start
# while one runs.
# Usage: tests/desktop/smoke.sh [path/to/dravolint]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
program=$(realpath "${1:-$root/build/dravolint}")
# As tests/webkit/driver.mjs: the engine's GPU painting thread over Mesa's software GL has
# crashed the page's process under the virtual X server; the tiles are painted by the
# processor instead, and still composited through GL.
export WEBKIT_SKIA_GPU_PAINTING_THREADS=${WEBKIT_SKIA_GPU_PAINTING_THREADS:-0}
artifacts="$root/tests/e2e/artifacts"
mkdir -p "$artifacts"
work=$(mktemp -d)
report_host=
# The web view's helper processes outlive a stopped program for a moment and may still be
# writing their shader cache into $work: removal is tried again until they are gone.
cleanup() {
  [ -n "$report_host" ] && kill "$report_host" 2>/dev/null
  for _ in $(seq 100); do
    rm -rf "$work" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "desktop smoke: $work could not be removed" >&2
}
trap cleanup EXIT

# A loopback stand-in for the crash-report host: every request it gets is written down.
start_report_host() {
  node -e '
    const http = require("http");
    const fs = require("fs");
    const [log, portFile] = process.argv.slice(1);
    fs.writeFileSync(log, "");
    const server = http.createServer((req, res) => {
      fs.appendFileSync(log, `${req.method} ${req.url}\n`);
      res.writeHead(200);
      res.end();
    });
    server.listen(0, "127.0.0.1", () => fs.writeFileSync(portFile, String(server.address().port)));
  ' "$work/report-requests" "$work/report-port" &
  report_host=$!
  for _ in $(seq 100); do [ -s "$work/report-port" ] && return 0; sleep 0.1; done
  echo "desktop smoke: the stand-in report host did not start" >&2
  return 1
}

run_once() {
  local n=$1
  shift
  mkdir -p "$work/out$n"
  set +e
  env XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" \
    timeout 120 xvfb-run -a -s "-screen 0 1280x900x24" \
    dbus-run-session -- "$program" --self-test="$work/out$n" "$@" >"$work/log$n" 2>&1
  local rc=$?
  set -e
  if [ $rc -ne 0 ] || [ ! -s "$work/out$n/self-test.json" ]; then
    echo "desktop smoke: run $n ended with $rc" >&2
    tail -n 40 "$work/log$n" >&2
    [ -f "$work/out$n/self-test.json" ] && cat "$work/out$n/self-test.json" >&2
    return 1
  fi
  cp "$work/out$n/desktop.png" "$artifacts/desktop-smoke-$n.png"
}

check() {
  local n=$1 previous=$2
  node - "$work/out$n/self-test.json" "$previous" <<'JS'
const fs = require('fs');
const [file, previous] = process.argv.slice(2);
const r = JSON.parse(fs.readFileSync(file, 'utf8'));
const failures = [];
const expect = (ok, what) => { if (!ok) failures.push(what); };
expect(r.bridge === true, 'the bridge object is injected');
expect(r.origin === 'dravolint://app', 'the page is served from the app origin');
expect(r.title === 'Dravolint', 'the page title is Dravolint');
expect(typeof r.version === 'string' && /^\d+\.\d+\.\d+$/.test(r.version), 'app_version answers a version');
expect(r.unknownCommand === 'Command no_such_command not found', 'an unknown command is refused with its text');
expect(r.event && Number.isInteger(r.event.n), 'an event from another thread reaches the page');
expect(r.evalAllowed === false, 'the content security policy forbids eval');
expect(String(r.previousRuns) === previous, `local storage holds ${previous} (got ${r.previousRuns})`);
expect(r.stayedOnOrigin === 'dravolint://app', 'navigation away from the app is refused');
expect(r.windowOpened === false, 'the page opens no other window');
expect(r.invokeDuringDialog === r.version, 'commands answer while a file dialog is open');
expect(r.cancelledDialog === null, 'a cancelled dialog answers null');
expect(r.savedPath === '/tmp/dravolint-self-test.csv', `an accepted save dialog answers its path (got ${r.savedPath})`);
expect(Array.isArray(r.clientSize) && r.clientSize[0] >= 820 && r.clientSize[1] >= 600,
       `the window keeps its minimum size (got ${r.clientSize})`);
if (failures.length) {
  console.error('desktop smoke failed:\n  ' + failures.join('\n  ') + '\n' + JSON.stringify(r));
  process.exit(1);
}
JS
}

# One instance at a time: with the program running, a second start hands over to the first
# (which shows its window) and ends at once, leaving the first running.
single_instance() {
  set +e
  env XDG_DATA_HOME="$work/data-single" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" \
    timeout 120 xvfb-run -a -s "-screen 0 1280x900x24" dbus-run-session -- bash -c '
      program=$1
      "$program" & first=$!
      owned=0
      for _ in $(seq 150); do
        if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
             org.freedesktop.DBus.NameHasOwner string:app.dravolint.desktop 2>/dev/null | grep -q "boolean true"; then
          owned=1; break
        fi
        kill -0 "$first" 2>/dev/null || break
        sleep 0.2
      done
      [ "$owned" = 1 ] || { echo "the first instance never took its name"; kill "$first" 2>/dev/null; exit 1; }
      timeout 30 "$program"; second=$?
      kill -0 "$first" 2>/dev/null; alive=$?
      kill "$first" 2>/dev/null; wait "$first" 2>/dev/null
      [ "$second" = 0 ] || { echo "the second start ended with $second"; exit 1; }
      [ "$alive" = 0 ] || { echo "the first instance did not survive the second start"; exit 1; }
    ' single "$program" >"$work/log-single" 2>&1
  local rc=$?
  set -e
  if [ $rc -ne 0 ]; then
    echo "desktop smoke: single instance failed" >&2
    tail -n 20 "$work/log-single" >&2
    return 1
  fi
}

run_once 1
check 1 null
run_once 2
check 2 1
# With close_to_tray on but no tray host (Xvfb has none), closing the window must still end
# the program: hiding it would leave no way back to it.
printf '{"close_to_tray": true}' >"$work/data/app.dravolint.desktop/settings.json"
run_once 3
check 3 2
# Crash reports on, with the report host on loopback: with no queue nothing is asked of it.
# Then one queued line that is no record: the start-up upload drops it, still asking nothing.
start_report_host
report_url="http://127.0.0.1:$(cat "$work/report-port")"
queue="$work/data/app.dravolint.desktop/crashes/pending.jsonl"
printf '{"crash_reports_opt_in": true}' >"$work/data/app.dravolint.desktop/settings.json"
# After a run: the report host was asked nothing and no queue is left.
no_reports_and_no_queue() {
  if [ -s "$work/report-requests" ] || [ -e "$queue" ]; then
    echo "desktop smoke: $1" >&2
    cat "$work/report-requests" >&2
    return 1
  fi
}
run_once 4 --crash-report-url="$report_url"
check 4 3
no_reports_and_no_queue "opted in with no queue, yet the report host was asked or a queue appeared"
printf 'not a crash record\n' >"$queue"
run_once 5 --crash-report-url="$report_url"
check 5 4
no_reports_and_no_queue "the start-up upload did not clear the unreadable line, or sent it"
single_instance
echo "desktop smoke: passed (screenshots in tests/e2e/artifacts/)"
