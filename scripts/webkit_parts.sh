# The WebKitGTK e2e files dealt to parts that run side by side, and one part run: test.sh
# sources this (tests/runner/webkit_parts_test.sh checks the dealing). Paths are relative to
# the checkout, the folder these are called from.
#
# webkit_files PART SHARDS: the WebKitGTK files of part PART (from 1) of SHARDS. Each part
# has an X server and a session bus of its own, so the program windows of two parts never
# take each other's focus. The files are dealt to the parts by their size with the flows
# they run, the largest first, each to the part with least so far.
webkit_files() {
  node -e '
    const fs = require("fs"), path = require("path");
    const [part, shards] = process.argv.slice(1).map(Number);
    const dir = "tests/webkit";
    const size = (f) => fs.readFileSync(f, "utf8").split("\n").length;
    const files = fs.readdirSync(dir).filter((f) => f.endsWith(".test.mjs")).sort().map((f) => {
      const text = fs.readFileSync(path.join(dir, f), "utf8");
      const flows = [...text.matchAll(/flows\/([a-z_]+\.flow\.mjs)/g)].map((m) => path.join("tests/flows", m[1]));
      return { f, weight: size(path.join(dir, f)) + [...new Set(flows)].reduce((n, x) => n + size(x), 0) };
    }).sort((a, b) => b.weight - a.weight || a.f.localeCompare(b.f));
    const parts = Array.from({ length: shards }, () => ({ weight: 0, files: [] }));
    for (const file of files) {
      const least = parts.reduce((a, b) => (b.weight < a.weight ? b : a));
      least.weight += file.weight;
      least.files.push(path.join(dir, file.f));
    }
    // A line a file, and nothing at all for a part with none: an empty line would be read
    // as a file named "", and node --test given that name runs every test file it finds.
    for (const f of parts[part - 1].files.sort()) console.log(f);
  ' "$1" "$2"
}

webkit_tests() {
  local files
  mapfile -t files < <(webkit_files "$1" "$2")
  # A part with no file is a mistake in the dealing (more parts than files): it fails rather
  # than run nothing, or everything.
  [ "${#files[@]}" -gt 0 ] || { echo "no WebKitGTK test files for part $1 of $2"; return 1; }
  printf 'files: %s\n' "${files[*]}"
  DRAVOLINT_BUILD_DIR="$PWD/build" timeout 2400 xvfb-run -a -s "-screen 0 1280x900x24" \
    dbus-run-session -- node --test --test-concurrency=1 "${files[@]}" 2>&1 |
    grep -v -e '^dbus-daemon\[' -e '^SpiRegistry daemon'
  return "${PIPESTATUS[0]}"
}
