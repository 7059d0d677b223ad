// The e2e test bridge answers only its own run: the token, the Host and the Origin.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startBridge, rawRequest } from './harness.mjs';

let bridge;
before(async () => { bridge = await startBridge(); });
after(async () => { await bridge.stop(); });

const hostOf = (url) => new URL(url).host;

test('a request without the token, or with a wrong one, is refused', async () => {
  const cases = [
    { name: 'page without token', route: '/', headers: {} },
    { name: 'command without token', route: '/invoke/app_version', method: 'POST', body: '{}', headers: {} },
    { name: 'command with a wrong token', route: '/invoke/app_version', method: 'POST', body: '{}',
      headers: { 'X-Dravolint-Token': 'f'.repeat(64) } },
    { name: 'token of the right length, one character off', route: '/', headers: {},
      token: (t) => (t[0] === 'a' ? 'b' : 'a') + t.slice(1) },
    { name: 'empty token', route: '/', headers: { 'X-Dravolint-Token': '' } },
    { name: 'events without token', route: '/events', headers: {} },
    { name: 'events with a wrong query token', route: '/events?token=abc', headers: {} },
    { name: 'bridge script without token', route: '/.bridge/bridge.js', headers: {} },
    { name: 'test routes without token', route: '/.test/opener-log', headers: {} },
  ];
  for (const c of cases) {
    const headers = c.token ? { 'X-Dravolint-Token': c.token(bridge.token) } : c.headers;
    const res = await rawRequest(bridge.url + c.route, { method: c.method || 'GET', headers, body: c.body });
    assert.equal(res.status, 403, c.name);
  }
});

test('a foreign Host or Origin is refused even with the token', async () => {
  const port = new URL(bridge.url).port;
  const token = { 'X-Dravolint-Token': bridge.token };
  const refused = [
    { Host: 'evil.example' },
    { Host: `evil.example:${port}` },
    { Host: `127.0.0.1:${Number(port) + 1}` },
    { Host: hostOf(bridge.url), Origin: 'http://evil.example' },
    { Host: hostOf(bridge.url), Origin: `https://127.0.0.1:${port}` },
    { Host: hostOf(bridge.url), Origin: 'null' },
  ];
  for (const headers of refused) {
    const res = await rawRequest(bridge.url + '/invoke/app_version', {
      method: 'POST', headers: { ...token, ...headers }, body: '{}',
    });
    assert.equal(res.status, 403, JSON.stringify(headers));
  }
  const allowed = [
    { Host: hostOf(bridge.url) },
    { Host: `localhost:${port}`, Origin: `http://localhost:${port}` },
    { Host: hostOf(bridge.url), Origin: bridge.url },
  ];
  for (const headers of allowed) {
    const res = await rawRequest(bridge.url + '/invoke/app_version', {
      method: 'POST', headers: { ...token, ...headers }, body: '{}',
    });
    assert.equal(res.status, 200, JSON.stringify(headers));
  }
});

test('commands answer JSON or their plain error text', async () => {
  assert.match(await bridge.invoke('app_version'), /^\d+\.\d+\.\d+$/);
  await assert.rejects(bridge.invoke('no_such_command'), (e) => e === 'Command no_such_command not found');
});

test('the page is served with its content security policy and types', async () => {
  const auth = { 'X-Dravolint-Token': bridge.token };
  const page = await rawRequest(bridge.url + '/', { headers: auth });
  assert.equal(page.status, 200);
  assert.equal(page.headers['content-security-policy'], "default-src 'self'");
  assert.match(page.headers['content-type'], /^text\/html/);
  const routed = await rawRequest(bridge.url + '/history', { headers: auth });
  assert.equal(routed.body, page.body, 'a path the page routes itself gets the page');
  const script = await rawRequest(bridge.url + '/main.js', { headers: auth });
  assert.equal(script.status, 200);
  assert.match(script.headers['content-type'], /^text\/javascript/);
});

test('a range of the page, its scripts or the bridge script holds those bytes and no others', async () => {
  const auth = { 'X-Dravolint-Token': bridge.token };
  for (const route of ['/', '/main.js', '/.bridge/bridge.js']) {
    const whole = (await rawRequest(bridge.url + route, { headers: auth })).bytes;
    const size = whole.length;
    assert.ok(size > 100, `${route}: a body to cut`);
    // The ends that matter: inside, the last bytes, up to the last byte exactly, reaching one
    // byte or far past the end (the text's bytes only), and starting past it (none at all).
    const cases = [
      { range: 'bytes=0-9', status: 206, bytes: whole.subarray(0, 10) },
      { range: 'bytes=-5', status: 206, bytes: whole.subarray(size - 5) },
      { range: `bytes=10-${size - 1}`, status: 206, bytes: whole.subarray(10) },
      { range: `bytes=0-${size}`, status: 206, bytes: whole },
      { range: 'bytes=0-99999999', status: 206, bytes: whole },
      { range: `bytes=${size}-`, status: 416, bytes: Buffer.alloc(0) },
    ];
    for (const c of cases) {
      const res = await rawRequest(bridge.url + route, { headers: { ...auth, Range: c.range } });
      const what = `${route} ${c.range}`;
      assert.equal(res.status, c.status, what);
      assert.equal(Number(res.headers['content-length']), res.bytes.length, `${what}: the length it announces`);
      assert.ok(res.bytes.equals(c.bytes), `${what}: ${res.bytes.length} bytes, not the ${c.bytes.length} asked for`);
    }
  }
});

test('the bridge listens on the loopback address only', () => {
  assert.equal(new URL(bridge.url).hostname, '127.0.0.1');
  assert.match(bridge.token, /^[0-9a-f]{64}$/);
});

test('command replies go uncompressed whatever the browser offers, so a test times the core', async () => {
  const res = await rawRequest(bridge.url + '/invoke/list_templates', {
    method: 'POST',
    headers: { 'X-Dravolint-Token': bridge.token, 'Content-Type': 'application/json', 'Accept-Encoding': 'br, gzip, deflate' },
    body: '{}',
  });
  assert.equal(res.status, 200);
  assert.equal(res.headers['content-encoding'], undefined);
  assert.equal(res.headers['content-type'], 'application/json; charset=utf-8');
  assert.ok(Array.isArray(JSON.parse(res.body)) && res.body.length > 200, 'a reply big enough to have been compressed');
});
