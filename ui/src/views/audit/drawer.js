// The Edit drawer: give one proposal a name by hand, check it against the standard and
// against the other proposals of its folder, and step through the list.
import { setText, show } from '../../kit/dom.js';
import { invoke } from '../../core/bridge.js';
import { current as standardInUse } from '../../core/standards.js';
import { createModal } from '../../kit/modal.js';
import { state, setSelected } from './state.js';
import { isUnusableName, unusableNameWhy, INVALID_NAME_NOTE, markClashes, targetTakenInFolder, forgetTargets } from './logic.js';
import { visibleProposals, renderList, updateSelectionUI, focusProposalRow } from './list.js';
import { refreshCounts } from './faces.js';
import { proposalReason } from '../../kit/refusal_words.js';

const CHECK_DELAY_MS = 180;

function current() { return state.edit ? state.edit.list[state.edit.index] : null; }

function setEditStatus(text, look = '') {
  const line = state.ui.editStatus;
  setText(line, text);
  line.className = `edit-status${look ? ` is-${look}` : ''}`;
}

// Another proposal in exactly this folder already ends up with that name (any letter case,
// either Unicode spelling).
export function manualTargetCollision(p, name) {
  return targetTakenInFolder(state.proposals, p, name);
}

// The reasons a name cannot be saved, checked before anything is sent to the core.
function refusal(p, name) {
  if (name === '') return { text: 'Enter a new file name.' };
  if (name === p.old_name) return { text: 'That’s the current name — change it, or close.' };
  const unusable = unusableNameWhy(name);
  if (unusable) return { text: `⚠ ${INVALID_NAME_NOTE}: ${unusable}.`, look: 'clash' };
  if (manualTargetCollision(p, name)) {
    return { text: '⚠ Another file in this folder is already being renamed to that — pick a different name.', look: 'clash', collide: true };
  }
  return null;
}

// "Why it’s flagged" speaks for the name in the input: the row's own reason until another
// name is typed, then the standard's verdict on the typed name (none when it matches).
function showReason(text) {
  show(state.ui.editReasonBox, Boolean(text));
  setText(state.ui.editReason, proposalReason(text));
}

// Why the core would not leave a typed name as it is, in the tester's words.
export function typedNameReason(check) {
  const c = check || {};
  const reason = String(c.reason || '');
  if (c.status === 'fix' && c.new_name) {
    return `${reason || 'Not in the standard’s form'} — the standard would make it “${c.new_name}”.`;
  }
  if (c.status === 'review') return reason || 'A scan would flag this for you to fix by hand.';
  if (c.status === 'compliant') return '';
  return reason ? `Ignored: ${reason}` : 'Ignored by this standard — a scan would not check it.';
}

async function editValidate() {
  const p = current();
  if (!p) return;
  clearTimeout(state.edit.timer);
  const name = state.ui.editInput.value.trim();
  state.edit.collide = false;
  show(state.ui.editOff, false);
  const refused = refusal(p, name);
  const typed = name !== '' && name !== p.new_name && name !== p.old_name;
  if (!typed) showReason(p.reason);
  if (refused) {
    state.checkGate.cancel();
    state.edit.collide = Boolean(refused.collide);
    setEditStatus(refused.text, refused.look);
    state.ui.editSave.disabled = true;
    return;
  }
  state.ui.editSave.disabled = false;
  const reply = await state.checkGate.ask(() => invoke('evaluate_name', { ruleset: standardInUse(), name }), () => current() === p);
  if (!reply) return;
  if ('error' in reply) {
    setEditStatus('Can’t check this against the standard, but you can still apply it.');
    return;
  }
  const check = reply.value;
  if (check && check.status === 'compliant') {
    setEditStatus('✓ Matches the standard.', 'ok');
    if (typed) showReason('');
  } else {
    setEditStatus('Doesn’t match the standard yet — you can still apply it (your call).', 'warn');
    show(state.ui.editOff, true);
    if (typed) showReason(typedNameReason(check));
  }
}

function scheduleValidate() {
  if (!state.edit) return;
  clearTimeout(state.edit.timer);
  // Save stays off until the delayed check has run on what was typed.
  state.ui.editSave.disabled = true;
  state.checkGate.cancel();
  state.edit.timer = setTimeout(editValidate, CHECK_DELAY_MS);
}

function selectStem(input) {
  const value = input.value;
  const dot = value.lastIndexOf('.');
  input.focus();
  if (dot <= 0) input.setSelectionRange(0, value.length);
  else input.setSelectionRange(0, dot);
}

function paint() {
  const p = current();
  if (!p) return;
  const review = p.status !== 'fix';
  setText(state.ui.editTitle, review ? 'Rename file' : 'Edit name');
  setText(state.ui.editLabel, review ? 'New name' : 'Proposed name');
  setText(state.ui.editHint, review ? '— type the name it should have' : '— edit it, or accept the suggestion');
  setText(state.ui.editCurrent, p.old_name);
  state.ui.editInput.value = p.new_name || p.old_name;
  showReason(p.reason);
  show(state.ui.editRevert, Boolean(p.manual));
  state.ui.editPrev.disabled = state.edit.index === 0;
  state.ui.editNext.disabled = state.edit.index === state.edit.list.length - 1;
  state.ui.editAi.disabled = false;
  setEditStatus('');
  editValidate();
}

export function openEditDrawer(p) {
  const visible = visibleProposals();
  const list = [...visible.filter((x) => x.status === 'fix'), ...visible.filter((x) => x.status !== 'fix')];
  const index = Math.max(0, list.indexOf(p));
  state.edit = { list, index, collide: false, timer: null };
  state.drawer.open(null);
  paint();
  selectStem(state.ui.editInput);
}

// The focus goes back to the row of the file last shown: a saved name redraws that row, so
// the node the focus came from may be gone.
export function closeEditDrawer() {
  if (!state.edit) return;
  const last = current();
  clearTimeout(state.edit.timer);
  state.checkGate.cancel();
  state.edit = null;
  state.drawer.close();
  focusProposalRow(last);
}

function redraw() {
  markClashes(state.proposals);
  refreshCounts();
  renderList();
  updateSelectionUI();
}

// Folds a hand-made name into the proposal, keeping what the engine proposed for Revert.
// `origin` is 'ai' for a name the AI suggested, which the row tags as such.
export function foldManualName(p, name, compliant, reasons, origin = 'hand') {
  if (!p._orig) p._orig = { status: p.status, new_name: p.new_name, reason: p.reason };
  p.manual = true;
  if (origin === 'ai') p.aiNamed = true; else delete p.aiNamed;
  p.new_name = name;
  p.status = 'fix';
  // The AI fill names rows while the drawer may be checking a typed name: the look-up of
  // each folder's names is made again for the next check.
  forgetTargets(state.proposals);
  p.manualCompliant = compliant;
  p.reason = compliant ? reasons[0] : reasons[1];
  delete p.blocked;
  delete p.blockNote;
  delete p.refused;
}

async function editSave() {
  const p = current();
  if (!p) return;
  const name = state.ui.editInput.value.trim();
  if (refusal(p, name)) return;
  let compliant = false;
  try {
    const check = await invoke('evaluate_name', { ruleset: standardInUse(), name });
    compliant = Boolean(check && check.status === 'compliant');
  } catch {
    compliant = false;
  }
  if (current() !== p) return;
  foldManualName(p, name, compliant, ['Manual rename', 'Manual rename — still doesn’t match the standard']);
  setSelected(p, true);
  redraw();
  if (state.edit.index < state.edit.list.length - 1) {
    state.edit.index += 1;
    paint();
    state.ui.editInput.focus();
  } else {
    closeEditDrawer();
  }
}

function editRevert() {
  const p = current();
  if (!p || !p.manual) return;
  if (p._orig) {
    p.status = p._orig.status;
    p.new_name = p._orig.new_name;
    p.reason = p._orig.reason;
  }
  delete p.manual;
  delete p.aiNamed;
  delete p._orig;
  delete p.manualCompliant;
  delete p.blocked;
  delete p.blockNote;
  delete p.refused;
  redraw();
  paint();
}

function step(delta) {
  if (!state.edit) return;
  const next = state.edit.index + delta;
  if (next < 0 || next >= state.edit.list.length) return;
  state.edit.index = next;
  paint();
  state.ui.editInput.focus();
}

async function suggest() {
  const p = current();
  if (!p) return;
  const button = state.ui.editAi;
  button.disabled = true;
  setEditStatus('Asking AI for a compliant name…');
  try {
    const answer = await invoke('ai_suggest_name', { filename: p.old_name, ruleset: standardInUse() });
    if (current() !== p) return;
    state.ui.editInput.value = String((answer && answer.name) || '');
    state.ui.editInput.focus();
    editValidate();
  } catch (error) {
    if (current() === p) setEditStatus(error, 'clash');
  } finally {
    button.disabled = false;
  }
}

export function wireDrawer() {
  const overlay = state.ui.editOverlay;
  state.drawer = createModal(overlay, {
    panel: state.ui.editPanel,
    scrim: state.ui.editScrim,
    onEscape: () => closeEditDrawer(),
  });
  state.ui.editClose.addEventListener('click', () => closeEditDrawer());
  state.ui.editCancel.addEventListener('click', () => closeEditDrawer());
  state.ui.editSave.addEventListener('click', () => editSave());
  state.ui.editRevert.addEventListener('click', () => editRevert());
  state.ui.editPrev.addEventListener('click', () => step(-1));
  state.ui.editNext.addEventListener('click', () => step(1));
  state.ui.editAi.addEventListener('click', () => suggest());
  const input = state.ui.editInput;
  input.addEventListener('input', scheduleValidate);
  input.addEventListener('keydown', (event) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      if (!state.ui.editSave.disabled) editSave();
    }
  });
}
