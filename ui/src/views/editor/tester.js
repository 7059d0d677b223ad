// The Test tab: one typed name judged by the core against the standard as edited, unsaved
// changes included. Nothing is renamed and the editor stays as it was.
import { el, show } from '../../kit/dom.js';
import { invoke } from '../../core/bridge.js';
import { srAnnounce } from '../../kit/announce.js';
import { testerAnnouncement } from './logic.js';
import { readRuleset } from './form.js';
import { state } from './state.js';

const ANNOUNCE_DELAY_MS = 450;

// The spoken summary waits for both the answer and, after a keystroke, the pause; a newer
// keystroke or a blank input cancels it.
function cancelAnnouncement() {
  const t = state.tester;
  clearTimeout(t.timer);
  t.timer = null;
  t.pending = null;
}

function maybeAnnounce() {
  const t = state.tester;
  if (t.pending && t.pending.due && t.pending.text !== null) {
    srAnnounce(t.pending.text);
    t.pending = null;
  }
}

const arrow = () => el('span', { className: 'arrow-chip arrow-chip-text', aria: { hidden: 'true' } }, '→');

function paintAnswer(box, name, check) {
  const parts = [];
  if (typeof check.cleaned === 'string' && check.cleaned !== name) {
    parts.push(el('div', { className: 'rs-test-clean' }, el('span', { className: 'rs-test-lead' }, 'Cleaned up first, then checked:'),
      el('div', { className: 'names' }, el('span', { className: 'name-old' }, name), arrow(), el('span', { className: 'name-new' }, check.cleaned))));
  }
  const status = check.status;
  if (status === 'compliant') {
    parts.push(el('p', { className: 'rs-test-verdict' }, el('b', { className: 'rs-test-ok' }, '✓ Compliant'), ' ',
      'already matches this standard — a scan would leave it untouched.'));
  } else if (status === 'fix') {
    parts.push(el('div', { className: 'names' }, el('span', { className: 'name-old' }, name), arrow(), el('span', { className: 'name-new' }, check.new_name)));
    if (check.reason) parts.push(el('p', { className: 'reason' }, check.reason));
  } else if (status === 'review') {
    parts.push(el('p', { className: 'rs-test-verdict' }, el('span', { className: 'badge' }, 'needs review'), ' ',
      'a scan would flag this for you to fix by hand — it’s never auto-renamed.'));
    if (check.reason) parts.push(el('p', { className: 'reason reason-review' }, check.reason));
  } else {
    parts.push(el('p', { className: 'rs-test-verdict' }, el('b', {}, 'Ignored'), check.reason ? ' ' : '', check.reason || ''));
  }
  box.replaceChildren(...parts);
  box.dataset.look = ['compliant', 'fix', 'review'].includes(status) ? status : 'ignored';
}

// `how` is 'key' for a keystroke, 'now' for Enter and leaving the input, 'quiet' when the
// standard changed under a typed name: judged again, and not spoken.
async function runCheck(how) {
  const t = state.tester;
  const box = state.ui.testOut;
  const name = state.ui.testInput.value.trim();
  if (how !== 'now' || name === '') cancelAnnouncement();
  if (name === '') {
    t.gate.cancel();
    box.replaceChildren();
    delete box.dataset.look;
    show(box, false);
    return;
  }
  const wanted = how === 'quiet' ? null : { due: how === 'now', text: null, failed: false };
  t.pending = wanted;
  if (how === 'key') {
    t.timer = setTimeout(() => {
      t.timer = null;
      if (t.pending === wanted) { wanted.due = true; maybeAnnounce(); }
    }, ANNOUNCE_DELAY_MS);
  }
  const reply = await t.gate.ask(() => invoke('evaluate_name', { ruleset: readRuleset(), name }));
  if (!reply) return;
  if ('error' in reply) {
    const text = `This standard can’t run: ${reply.error}`;
    box.replaceChildren(el('p', { className: 'rs-test-error' }, text));
    box.dataset.look = 'error';
    show(box, true);
    if (wanted && t.pending === wanted) {
      if (how === 'now') { wanted.text = text; maybeAnnounce(); } else t.pending = null;
    }
    return;
  }
  const check = reply.value;
  paintAnswer(box, name, check || {});
  show(box, true);
  if (wanted && t.pending === wanted) {
    wanted.text = testerAnnouncement(name, check || {});
    maybeAnnounce();
  }
}

// The verdict always answers for the standard the editor holds: whenever that changes (an
// edit, a template, a learned or AI draft, another stored standard), a typed name is judged
// again.
export function redoTest() {
  if (state.ui.testInput.value.trim() !== '') runCheck('quiet');
}

export function wireTester() {
  const input = state.ui.testInput;
  input.addEventListener('input', () => runCheck('key'));
  input.addEventListener('keydown', (event) => {
    if (event.key === 'Enter' && !event.isComposing) { event.preventDefault(); runCheck('now'); }
  });
  input.addEventListener('blur', () => runCheck('now'));
}
