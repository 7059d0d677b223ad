// A program whose page never loads: openProgram gives up once the time for the first load is
// out, however the program fails, and says what the window showed and what the program wrote;
// it leaves nothing of the program running and removes the data folder it made.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { chmodSync, existsSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { openProgram, freshFolder, program } from './driver.mjs';
import { until } from '../flows/fixtures.mjs';

// The processes still running with `home` as their data folder (the driver hands it to the
// program and the program to the engine's processes).
const runningWith = (home) => readdirSync('/proc').filter((p) => /^\d+$/.test(p)).filter((p) => {
  try {
    return readFileSync(`/proc/${p}/environ`, 'latin1').split('\0').includes(`XDG_DATA_HOME=${home}`);
  } catch {
    return false;  // ended meanwhile
  }
});

const standIns = [
  {
    name: 'a program that ends as it starts',
    // WebKitWebDriver never learns that its program ended, and waits for it to connect.
    script: 'echo "stand-in: the display cannot be opened" >&2\nexit 1\n',
    said: 'stand-in: the display cannot be opened',
  },
  {
    name: 'a program whose page never answers',
    // The real program, with each of its page's processes stopped as it appears: a script the
    // driver runs in the page is never answered.
    script: `echo "stand-in: the page's processes are stopped" >&2
group=$(ps -o pgid= $$ | tr -d ' ')
( while :; do pgrep -g "$group" -x WebKitWebProces | xargs -r kill -STOP; sleep 0.05; done ) &
exec "${program}" "$@"
`,
    said: "stand-in: the page's processes are stopped",
  },
];

for (const standIn of standIns) {
  // The test's own cap turns an openProgram that never gives up into a failure, not a hang.
  test(`${standIn.name}: the first load fails within its time, saying what the program wrote, and nothing is left`, { timeout: 300000 }, async () => {
    const folder = freshFolder('dv-webkit-standin-');
    try {
      const binary = path.join(folder, 'dravolint');
      const seen = path.join(folder, 'data-home');
      writeFileSync(binary, `#!/bin/bash\nprintf %s "$XDG_DATA_HOME" >"${seen}"\n${standIn.script}`);
      chmodSync(binary, 0o755);
      const loadWithin = 30000;
      const started = Date.now();
      const failure = await openProgram({ program: binary, loadWithin }).then(
        async (app) => { await app.close(); return null; },
        (e) => e,
      );
      const took = Date.now() - started;
      assert.ok(failure, 'openProgram failed');
      assert.match(failure.message, /the page to load/);
      assert.ok(failure.message.includes(standIn.said), `the failure says what the program wrote: ${failure.message}`);
      // The time for the first load, the window's text asked for once more (10 s at most),
      // and the processes ended: not the five minutes a WebDriver request may wait.
      assert.ok(took < loadWithin + 60000, `openProgram failed after ${took} ms`);
      const home = readFileSync(seen, 'utf8');
      assert.equal(existsSync(home), false, 'the data folder is removed');
      await until(() => runningWith(home).length === 0, { timeout: 30000, what: 'the program and its processes to end' });
    } finally {
      rmSync(folder, { recursive: true, force: true });
    }
  });
}
