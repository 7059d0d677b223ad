// The batch AI name fill: asks the AI for a compliant name for every file that needs
// review, strictly one request at a time, and folds each answer in as a proposal. Nothing
// is ticked or applied: the user still reviews and applies as with any other proposal.
import { icon, setText, show } from '../../kit/dom.js';
import { invoke } from '../../core/bridge.js';
import { current as standardInUse } from '../../core/standards.js';
import { setStatus } from '../../kit/status.js';
import { countText } from '../../kit/format.js';
import { state } from './state.js';
import { foldManualName } from './drawer.js';
import { markClashes } from './logic.js';
import { renderList, updateSelectionUI } from './list.js';
import { refreshCounts, onCountsRefreshed } from './faces.js';

const ARM_MS = 5000;

function reviews() { return state.proposals.filter((p) => p.status === 'review'); }


export function idleLabel(n) { return `AI-name ${n} to review`; }

export function idleTitle(n) {
  return `Ask your AI provider for a compliant name for each of the ${countText(n, 'file', 'files')} that need review. `
    + 'Sends only the file names + your standard’s field layout — never file contents. '
    + `${countText(n, 'request', 'requests')}; nothing is applied until you review and click Apply.`;
}

// The closing status from the three counts of a run.
export function fillSummary(named, offStandard, failed) {
  const parts = [];
  if (named > 0) parts.push(`${named} named by AI`);
  if (offStandard > 0) parts.push(`${offStandard} still don’t match the standard — review those`);
  if (failed > 0) parts.push(`${failed} couldn’t be named`);
  if (parts.length === 0) return 'AI name-fill: no names were returned.';
  return `AI name-fill: ${parts.join(' · ')}. Nothing applied yet — review the proposals, then Apply.`;
}

function paintIdle() {
  const button = state.ui.aiFill;
  const n = reviews().length;
  clearTimeout(state.aiFill.timer);
  state.aiFill.timer = null;
  state.aiFill.state = 'idle';
  button.className = 'btn ghost small';
  button.disabled = false;
  // The page's own sparkle, not an emoji: no emoji font is needed to draw it.
  button.replaceChildren(icon('sparkle'), idleLabel(n));
  button.title = idleTitle(n);
  // Its count is of the whole list: hidden while the list is still being taken in.
  show(button, n > 0 && !state.takingIn);
}

// Runs after every count: relabels to the reviews left, or hides; never while running.
export function refreshAiFill() {
  if (!state.ui || state.aiFill.state === 'running') return;
  paintIdle();
}

function redraw() {
  markClashes(state.proposals);
  renderList();
  refreshCounts();
  updateSelectionUI();
}

async function run() {
  const button = state.ui.aiFill;
  const queue = reviews();
  const ruleset = standardInUse();
  state.aiFill.state = 'running';
  state.aiFill.stop = false;
  let named = 0;
  let offStandard = 0;
  let failed = 0;
  for (let i = 0; i < queue.length && !state.aiFill.stop; i += 1) {
    const p = queue[i];
    setText(button, `Cancel · asking AI ${i + 1}/${queue.length}`);
    setStatus(`AI is suggesting names… ${i + 1}/${queue.length}`);
    let answer;
    try {
      answer = await invoke('ai_suggest_name', { filename: p.old_name, ruleset });
    } catch {
      failed += 1;
      redraw();
      continue;
    }
    const name = String((answer && answer.name) || '').trim();
    let compliant = Boolean(answer && answer.compliant);
    try {
      const check = await invoke('evaluate_name', { ruleset, name });
      compliant = Boolean(check && check.status === 'compliant');
    } catch {
      // the core's own flag stands when the page's check cannot run
    }
    if (name !== '' && name !== p.old_name && p.status === 'review') {
      foldManualName(p, name, compliant, ['AI-suggested name', 'AI-suggested name — still doesn’t match the standard'], 'ai');
      named += 1;
      if (!compliant) offStandard += 1;
    }
    redraw();
  }
  state.aiFill.state = 'idle';
  redraw();
  paintIdle();
  setStatus(fillSummary(named, offStandard, failed));
}

function onClick() {
  const button = state.ui.aiFill;
  if (state.aiFill.state === 'running') {
    // The request in flight is let finish; the run ends when it answers.
    state.aiFill.stop = true;
    button.disabled = true;
    setText(button, 'Stopping…');
    setStatus('Stopping…');
    return;
  }
  if (state.aiFill.state === 'armed') {
    clearTimeout(state.aiFill.timer);
    state.aiFill.timer = null;
    run();
    return;
  }
  const n = reviews().length;
  if (n === 0) return;
  state.aiFill.state = 'armed';
  button.className = 'btn danger small';
  setText(button, `Send ${n} to AI? Click to confirm`);
  state.aiFill.timer = setTimeout(() => { if (state.aiFill.state === 'armed') paintIdle(); }, ARM_MS);
}

export function wireAiFill() {
  state.ui.aiFill.addEventListener('click', () => onClick());
  onCountsRefreshed(refreshAiFill);
}
