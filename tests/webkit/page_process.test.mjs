// The window when its page's own process ends under it (a crash in the engine, the system's
// memory limit): the page is loaded again, as at start; a page that keeps ending is replaced by
// a plain page that says so. The window is never left blank, and the program runs on.
//
// The driver's session ends with the page's process, so from then on the test reads what the
// program says on its error output and which processes it runs.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { openProgram } from './driver.mjs';
import { until } from '../flows/fixtures.mjs';

const count = (text, words) => text.split(words).length - 1;

test('the page is loaded again after its process crashes, three times in a minute; the fourth time the window says it stopped working, once', async () => {
  const app = await openProgram();
  try {
    // The page is loaded and answers before its process is ended: a process ended while the
    // engine is still starting it takes the whole program with it, in the engine itself.
    assert.equal(await app.exec(() => document.readyState), 'complete');
    const killed = [];
    for (let crash = 1; crash <= 4; crash += 1) {
      const ended = app.pageProcesses();
      killed.push(...ended);
      assert.ok(ended.length > 0, `the page has a process of its own before crash ${crash}`);
      for (const pid of ended) process.kill(pid, 'SIGKILL');
      if (crash <= 3) {
        await until(() => count(app.programLog(), "the window's page is loaded again") === crash,
          { timeout: 60000, what: `the page loaded again after crash ${crash}` });
        assert.equal(app.pageProcesses().some((pid) => ended.includes(pid)), false, 'a new process holds the page');
      }
    }
    await until(() => count(app.programLog(), 'it ended too often to load again') === 1,
      { timeout: 60000, what: 'the word that the page ended too often' });
    assert.equal(count(app.programLog(), "the window's page is loaded again"), 3);
    // The plain page has a process of its own, and a fault that ends every page's process as
    // it starts ends that one too: it is not loaded again and again at the pace processes
    // start, the window is left as it is.
    // Its process is ended once it shows, not while the engine still starts it: a process
    // ended then takes the whole program with it, in the engine itself.
    await until(() => count(app.programLog(), 'the window says it stopped working') === 1,
      { timeout: 60000, what: 'the plain page shown' });
    const plainPage = () => app.pageProcesses().filter((pid) => !killed.includes(pid));
    for (const pid of plainPage()) process.kill(pid, 'SIGKILL');
    await until(() => count(app.programLog(), "the window's page crashed") === 5,
      { timeout: 60000, what: "the plain page's process ending" });
    assert.equal(count(app.programLog(), 'the window is left as it is'), 1);
    assert.equal(count(app.programLog(), 'it ended too often to load again'), 1);
    const running = execFileSync('ps', ['-o', 'comm=', '-g', String(app.processGroup)], { encoding: 'utf8' });
    assert.match(running, /^dravolint$/m, 'the program runs on');
  } finally {
    await app.close();
  }
});
