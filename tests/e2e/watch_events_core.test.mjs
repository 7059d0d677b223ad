// The watch's events as the page receives them from the e2e bridge's event stream, read as
// raw text: the payload's keys come in the record's own order, not sorted.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { startBridge, freshFolder } from './harness.mjs';

// Opens the event stream; frame(name) resolves with the first raw frame of event `name`,
// ready resolves once the bridge has answered the stream, which it does after subscribing.
function eventStream(bridge) {
  const frames = [];
  const waiting = [];
  const url = new URL(bridge.url + '/events');
  url.searchParams.set('token', bridge.token);
  let request;
  const ready = new Promise((resolve, reject) => {
    request = http.get(url, { headers: { 'X-Dravolint-Token': bridge.token } }, (res) => {
      let buffered = '';
      res.setEncoding('utf8');
      res.on('data', (chunk) => {
        buffered += chunk;
        for (let end = buffered.indexOf('\n\n'); end >= 0; end = buffered.indexOf('\n\n')) {
          const frame = buffered.slice(0, end).replace(/^data: /, '');
          buffered = buffered.slice(end + 2);
          frames.push(frame);
          for (const w of waiting.splice(0)) if (!w(frame)) waiting.push(w);
        }
      });
      resolve();
    });
    request.on('error', reject);
  });
  const frame = (name) => new Promise((resolve) => {
    const match = (f) => (f.startsWith(`{"event":"${name}"`) ? (resolve(f), true) : false);
    if (!frames.some(match)) waiting.push(match);
  });
  return { frame, ready, close: () => request.destroy() };
}

test('watch:alert and watch:checked keep their keys in the record order', async () => {
  const bridge = await startBridge();
  const root = freshFolder('dv-watch-events-');
  const events = eventStream(bridge);
  try {
    await events.ready;
    const store = await bridge.invoke('list_rulesets');
    const ruleset = store.rulesets.find((r) => r.name === store.active) || store.rulesets[0];
    await bridge.invoke('start_watch', { path: root, ruleset });
    writeFileSync(path.join(root, 'Site Plan.DWG'), 'x');

    const alertFrame = await events.frame('watch:alert');
    const keys = Object.keys(JSON.parse(alertFrame).payload);
    assert.deepEqual(keys, ['path', 'name', 'status', 'reason', 'suggested']);
    assert.ok(alertFrame.startsWith('{"event":"watch:alert","payload":{"path":'), alertFrame);
    assert.deepEqual(Object.keys(JSON.parse(await events.frame('watch:checked')).payload), ['count', 'last']);
    await bridge.invoke('stop_watch', { path: root });
  } finally {
    events.close();
    await bridge.stop();
  }
});

test('a payload sent through the test route keeps the order it was written in', async () => {
  const bridge = await startBridge();
  const events = eventStream(bridge);
  try {
    await events.ready;
    await bridge.emit('test:order', { z: 1, a: 2, m: { y: 1, b: 2 } });
    assert.equal(await events.frame('test:order'), '{"event":"test:order","payload":{"z":1,"a":2,"m":{"y":1,"b":2}}}');
  } finally {
    events.close();
    await bridge.stop();
  }
});
