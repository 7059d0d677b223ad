// A slow reply must never paint over the answer to a later request of the same kind.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { requestGate } from '../../ui/src/kit/requests.js';

test('only the newest ticket of a gate is current', () => {
  // Each case: the steps run on one gate, then which tickets are still current.
  const cases = [
    { name: 'a single request', steps: ['next'], current: [true] },
    { name: 'a later request makes the earlier reply stale', steps: ['next', 'next'], current: [false, true] },
    { name: 'cancel makes every ticket stale', steps: ['next', 'next', 'cancel'], current: [false, false] },
    { name: 'a request after cancel is current again', steps: ['next', 'cancel', 'next'], current: [false, true] },
  ];
  for (const { name, steps, current } of cases) {
    const gate = requestGate();
    const tickets = [];
    for (const step of steps) {
      if (step === 'next') tickets.push(gate.next());
      else gate.cancel();
    }
    assert.deepEqual(tickets.map((t) => gate.isCurrent(t)), current, name);
  }
});

test('gates of different kinds do not affect each other', () => {
  const scans = requestGate();
  const checks = requestGate();
  const scan = scans.next();
  checks.next();
  checks.next();
  checks.cancel();
  assert.equal(scans.isCurrent(scan), true);
});

test('replies arriving out of order: only the last request is used', async () => {
  const gate = requestGate();
  const shown = [];
  // Each request's reply arrives when the test releases it, so the order is the test's own.
  const request = (value) => {
    const ticket = gate.next();
    let reply;
    const done = new Promise((r) => { reply = r; }).then(() => { if (gate.isCurrent(ticket)) shown.push(value); });
    return { reply, done };
  };
  const first = request('slow first');
  const second = request('fast second');
  second.reply();
  await second.done;
  first.reply();
  await first.done;
  assert.deepEqual(shown, ['fast second']);
});

test('ask hands back the newest reply, answer or failure, and drops a stale one', async () => {
  // Each case: how the first request ends, whether a second request starts before it ends,
  // whether the `still` condition holds at the end, and what the first ask resolves to.
  const cases = [
    { name: 'an answer, nothing after it', ends: 'answer', later: false, still: true, want: { value: 'A' } },
    { name: 'a failure, nothing after it', ends: 'failure', later: false, still: true, want: { error: 'E' } },
    { name: 'an answer overtaken by a later request', ends: 'answer', later: true, still: true, want: null },
    { name: 'a failure overtaken by a later request', ends: 'failure', later: true, still: true, want: null },
    { name: 'an answer for a folder no longer shown', ends: 'answer', later: false, still: false, want: null },
    { name: 'a failure for a folder no longer shown', ends: 'failure', later: false, still: false, want: null },
  ];
  for (const { name, ends, later, still, want } of cases) {
    const gate = requestGate();
    let settle;
    const reply = new Promise((resolve, reject) => { settle = () => (ends === 'answer' ? resolve('A') : reject('E')); });
    let holds = true;
    const first = gate.ask(() => reply, () => holds);
    if (later) gate.ask(() => new Promise(() => {}));
    holds = still;
    settle();
    assert.deepEqual(await first, want, name);
  }
});

test('ask tells a request of several steps whether its ticket still stands', async () => {
  const gate = requestGate();
  const seen = [];
  let step;
  const first = gate.ask(async (fresh) => {
    await new Promise((r) => { step = r; });
    seen.push(fresh());
    return 'done';
  });
  gate.cancel();
  step();
  assert.equal(await first, null);
  assert.deepEqual(seen, [false]);
  assert.deepEqual(await gate.ask(async (fresh) => fresh()), { value: true });
});
