// The faces of the Audit panel: the empty and result states, and the counts above the list.
import { $, el, setText, show } from '../../kit/dom.js';
import { groupDigits } from '../../kit/format.js';
import { state } from './state.js';

export function setAuditState(title, text, success = false) {
  hideRescanOffer();
  show($('audit-results'), false);
  show($('audit-empty'), true);
  $('audit-empty').classList.toggle('is-success', success);
  setText($('audit-empty-title'), title);
  setText($('audit-empty-sub'), success ? `✓ ${text}` : text);
}

// The card after an undo offers to scan the same folder again.
export function showRescanOffer() {
  show($('audit-rescan'), true);
  $('audit-choose').classList.replace('primary', 'ghost');
}

function hideRescanOffer() {
  show($('audit-rescan'), false);
  $('audit-choose').classList.replace('ghost', 'primary');
}

export function showAuditResults() {
  show($('audit-empty'), false);
  show($('audit-results'), true);
}

function countItem(n, words, dotClass) {
  return el('span', { className: 'count' }, el('span', { className: `dot ${dotClass}`, aria: { hidden: 'true' } }),
    el('b', {}, groupDigits(n)), ` ${words}`);
}

const countWatchers = [];

// `fn` runs after every redraw of the counts (the AI name fill relabels itself there).
export function onCountsRefreshed(fn) { countWatchers.push(fn); }

export function refreshCounts() {
  let fixes = 0;
  let blocked = 0;
  let reviews = 0;
  for (const p of state.proposals) {
    if (p.status === 'fix') { if (p.blocked) blocked += 1; else fixes += 1; } else if (p.status === 'review') reviews += 1;
  }
  const items = [];
  if (fixes > 0) items.push(countItem(fixes, 'to fix', 'dot-proposed'));
  if (blocked > 0) items.push(countItem(blocked, 'blocked', 'dot-bad'));
  if (reviews > 0) items.push(countItem(reviews, 'need review', 'dot-bad'));
  if (state.compliant > 0) items.push(countItem(state.compliant, 'compliant', 'dot-good'));
  $('counts').replaceChildren(...items);
  const confirmOpen = !$('confirm').hidden;
  show($('select-all-wrap'), fixes > 0);
  show($('actions'), fixes > 0 && !confirmOpen);
  setText($('apply-note'), reviews > 0
    ? 'Applies the “to fix” files; rename “need review” by hand. Nothing changes until you confirm.'
    : 'Nothing changes until you confirm.');
  for (const fn of countWatchers) fn();
}
