// The History flows (tests/flows/history.flow.mjs) in WebKitGTK, inside the real program, and
// what only this engine shows: a date field whose parts each take a Tab stop.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { runFlows } from '../flows/webkit.mjs';
import flows from '../flows/history.flow.mjs';
import { openProgram } from './driver.mjs';

runFlows(flows);

test('by keyboard: every Tab stop inside a date field of the search shows the focus ring', async () => {
  const app = await openProgram();
  try {
    await app.closeWelcome();
    await app.click('#tab-history');
    await app.waitFor(() => document.getElementById('hist-from'), { what: 'the search' });
    await app.exec(() => document.getElementById('hist-status').focus());
    // The From and To fields take a stop per part (month, day, year): the ring shows at each.
    const stops = [];
    for (let i = 0; i < 12; i += 1) {
      await app.press('\uE004');
      const stop = await app.exec(() => {
        const a = document.activeElement;
        return { id: a.id, ring: getComputedStyle(a).boxShadow !== 'none' };
      });
      if (stop.id !== 'hist-from' && stop.id !== 'hist-to') break;
      stops.push(stop);
    }
    assert.ok(stops.filter((s) => s.id === 'hist-from').length >= 2, `several stops in the From field: ${JSON.stringify(stops)}`);
    assert.deepEqual(stops.filter((s) => !s.ring), [], 'a stop in a date field without the ring');
  } finally {
    await app.close();
  }
});
