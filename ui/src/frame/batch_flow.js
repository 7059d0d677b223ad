// The one batch flow behind every view that renames or moves files: the confirm bar with its
// XREF impact check and acknowledgement, the approval-key re-check, the apply, the batch id
// kept for Undo, and the undo, each told through batch_outcome.js (all done, some refused with
// the files named, nothing done) in the view's result bar. A view says
// what to send and where the bar goes; the words around a batch, the look of the bar and the
// order of the steps are the same in every view. Each applied or undone batch is announced
// as "batch-applied" / "batch-undone" { id, kind, root, origin }, which History and the audit
// listen to.
import { el, setText, show } from '../kit/dom.js';
import { groupDigits, plural, countText, baseName, relFolder } from '../kit/format.js';
import { lookClass, moreLine, stoppedApply } from './batch_outcome.js';
import { sameKeySet } from '../kit/approval.js';
import { invoke } from '../core/bridge.js';
import { emit, on } from '../core/registry.js';
import { xrefImpactCheck } from '../core/xref_impact.js';
import { focusHeading } from '../kit/focus.js';

// What each kind of batch sends, and to which command. The only place the page applies.
const SENDERS = {
  renames: {
    command: 'apply_renames',
    args: (root, items) => ({ items: items.map((i) => ({ old_path: i.old_path, new_name: i.new_name })) }),
  },
  archive: {
    command: 'apply_archive',
    // Each copy with its keeper: the core leaves a copy that changed since the search.
    args: (root, items) => ({ root, items: items.map((i) => ({ old_path: i.old_path, new_path: i.new_path, ...(i.keeper ? { keeper: i.keeper } : {}) })) }),
  },
  reorg: {
    command: 'apply_reorg',
    args: (root, items) => ({ root, items: items.map((i) => ({ old_path: i.old_path, new_path: i.new_path })) }),
  },
};

// Where each file of the batch will be: a rename stays in its folder under its new name.
// The reference check judges every reference against these places, hosts included.
export function plannedMoves(items) {
  return items.map((i) => {
    if (i.new_path !== undefined) return { old_path: i.old_path, new_path: i.new_path };
    const cut = i.old_path.lastIndexOf('/');
    return { old_path: i.old_path, new_path: `${i.old_path.slice(0, cut + 1)}${i.new_name}` };
  });
}

// Files listed under the headline; the rest are counted.
export const LISTED_FILES = 5;

// A change is approved for its file and its outcome together: the same file with another
// new name or place is a new change and must be checked again.
export function batchKey(item) {
  return `${item.old_path}\u0000${item.new_path ?? item.new_name ?? ''}`;
}

// The acknowledgement under a breaking check, the same sentence in every view.
// `files` is how many of the batch's files are referenced, `links` how many references to them
// break: a file three drawings reference breaks three.
// `left` is how many links of the folder it would leave leading nowhere.
export function ackSentence(verb, files, links = files, left = 0) {
  const f = Number(files) || 0;
  const n = Number(links) || 0;
  const l = Number(left) || 0;
  const these = plural(f, 'this file', 'these files');
  if (l === 0) return `I understand ${verb} ${these} will break ${groupDigits(n)} XREF ${plural(n, 'reference', 'references')} — I’ll re-link ${plural(n, 'it', 'them')} in my CAD app, or Undo.`;
  const linksLeft = `leave ${countText(l, 'link', 'links')} leading nowhere`;
  if (n === 0) return `I understand ${verb} ${these} will ${linksLeft} — I’ll make ${plural(l, 'it', 'them')} again, or Undo.`;
  return `I understand ${verb} ${these} will break ${groupDigits(n)} XREF ${plural(n, 'reference', 'references')} and ${linksLeft} — I’ll mend them, or Undo.`;
}

// The lines listed under the headline: the files whose references break, with the drawings
// that reference them, or else the files about to change; the first `cap`, how many more, and
// every line (`all`) for the list that opens under "…and N more". A referenced name that
// stands more than once says its folder, relative to `root`.
export function fileLines(impact, items, cap = LISTED_FILES, root = '') {
  const breaking = Boolean(impact && impact.breaking);
  const references = breaking && Array.isArray(impact.references) ? impact.references : [];
  const left = breaking && Array.isArray(impact.leftLinks) ? impact.leftLinks : [];
  let lines;
  if (references.length > 0) {
    const seen = new Map();
    for (const r of references) seen.set(r.name, (seen.get(r.name) || 0) + 1);
    lines = references.map((r) => {
      const hosts = Array.isArray(r.hosts) ? r.hosts : [];
      let names = hosts.slice(0, 3).join(', ');
      if (hosts.length > 3) names += ', …';
      const where = seen.get(r.name) > 1 && r.path ? ` in ${relFolder(r.path, root)}` : '';
      return names ? `${r.name}${where} — referenced by ${names}` : `${r.name}${where}`;
    });
  } else if (left.length > 0) {
    lines = [];
  } else {
    lines = (items || []).map((i) => (i.label ? String(i.label) : baseName(i.old_path)));
  }
  // Each link the batch would leave leading nowhere, named with the file it leads to.
  for (const l of left) lines.push(`${l.name} — the link “${l.link}” leads to it`);
  return { lines: lines.slice(0, cap), more: Math.max(0, lines.length - cap), all: lines };
}

// The drawings the reference check could not read, for the list that opens under the
// caution: "{path relative to root} — {reason}", in the order the core found them, and how
// many more it counted than it named.
export function unreadableLines(impact, root = '') {
  const listed = Array.isArray(impact?.unreadable) ? impact.unreadable : [];
  const rootText = String(root || '').replace(/\/+$/, '');
  const lines = listed.map((u) => {
    const full = String(u?.host_path ?? '');
    const shown = rootText && full.startsWith(`${rootText}/`) ? full.slice(rootText.length + 1) : full;
    const reason = String(u?.reason ?? '').trim();
    return reason ? `${shown} — ${reason}` : shown;
  });
  const counted = Number(impact?.unreadableCount) || 0;
  return { lines, more: Math.max(0, counted - lines.length) };
}

// A command's ApplyResult as numbers, with the items it did not do.
export function batchOutcome(result) {
  const r = result && typeof result === 'object' ? result : {};
  const messages = Array.isArray(r.messages) ? r.messages : [];
  return {
    batchId: Number(r.batch_id) || 0,
    applied: Number(r.applied) || 0,
    skipped: Number(r.skipped) || 0,
    messages,
    // The items not done, each { old_path, reason }; null when the result does not list them.
    notDone: Array.isArray(r.not_done) ? r.not_done : null,
  };
}

// An undo's ApplyResult: how many files came back, and the files it left where they are
// (`notDone`, each { old_path: where it would be restored, reason, later_batch }).
export function undoOutcome(result) {
  const o = batchOutcome(result);
  return { restored: o.applied, skipped: o.skipped, notDone: o.notDone, messages: o.messages };
}

// An undo's answer names each file it left by where it would have gone back to; `placed`
// (that path -> where the batch put the file, from the undo preview) adds where each one is
// now, so that every view names it by the name it has on disk.
function withPlaces(outcome, placed) {
  if (!Array.isArray(outcome.notDone) || !(placed instanceof Map)) return outcome;
  const notDone = outcome.notDone.map((item) => (item && typeof item.new_path !== 'string' && placed.has(item.old_path)
    ? { ...item, new_path: placed.get(item.old_path) } : item));
  return { ...outcome, notDone };
}

// Undoes a batch (from any view, History too) and announces it with the folder it was in
// (`root`, '' when not known) and the flow that undid it (`origin`, null for none). Throws
// when the core refuses; then nothing was undone and the batch stays applied.
export async function undoBatch(id, { kind = '', root = '', settled = () => {}, origin = null, placed = null } = {}) {
  const outcome = withPlaces(undoOutcome(await invoke('rollback_batch', { id })), placed);
  settled();
  emit('batch-undone', { id, kind, root, origin, ...outcome });
  return outcome;
}

// The confirm bar. ids names its parts for the view's keyboard and the browser tests:
// { bar, msg, ack, ackBox, ackText, yes, no }. The message is a one-line headline with the
// detail as plain text under it.
function confirmBar(ids, { yesLabel, label }) {
  const head = el('p', { className: 'confirm-head' });
  const detail = el('p', { className: 'confirm-detail' });
  const parts = {
    head,
    detail,
    msg: el('div', { className: 'confirm-msg', id: ids.msg, aria: { live: 'polite' } }, head, detail),
    files: el('ul', { className: 'confirm-files', hidden: true }),
    unreadSummary: el('summary', {}),
    unreadList: el('ul', { className: 'confirm-files' }),
    ackBox: el('input', { type: 'checkbox', id: ids.ackBox }),
    ackText: el('span', { id: ids.ackText }),
    yes: el('button', { type: 'button', className: 'btn danger', id: ids.yes, disabled: true }, yesLabel),
    no: el('button', { type: 'button', className: 'btn ghost', id: ids.no }, 'Cancel'),
  };
  parts.ack = el('label', { className: 'confirm-ack', id: ids.ack, hidden: true }, parts.ackBox, ' ', parts.ackText);
  parts.unread = el('details', { className: 'confirm-unread', hidden: true }, parts.unreadSummary, parts.unreadList);
  parts.bar = el('div', { className: 'confirm', id: ids.bar, role: 'group', aria: { label }, hidden: true },
    parts.msg, parts.files, parts.unread, parts.ack, el('div', { className: 'confirm-buttons' }, parts.yes, parts.no));
  return parts;
}

// A batch's number in a line ("… a later batch (#2) …") as a link: a button that shows that
// batch's row in History and puts the focus on it. The rest of the line stays text.
export function withBatchLink(line, batch) {
  const mark = `#${batch}`;
  const at = batch > 0 ? line.indexOf(mark) : -1;
  if (at < 0) return [line];
  const link = el('button', {
    type: 'button', className: 'batch-link', title: `Show batch ${mark} in History`,
    aria: { label: `batch ${mark}, show it in History` },
  }, mark);
  link.addEventListener('click', () => emit('show-batch', { id: batch }));
  return [line.slice(0, at), link, line.slice(at + mark.length)];
}

// Fills a list of refused files: the first few one a line, then the rest under "…and N more",
// a disclosure that opens on every one of them with its reason (a count alone when the answer
// named no more). `all` and `batches` are outcomeOf's: every named line, and the later batch
// of each (its number becomes a link).
export function paintRefused(list, { lines = [], more = 0, all = null, batches = [] } = {}) {
  const named = Array.isArray(all) && all.length >= lines.length ? all : lines;
  const line = (text, i) => el('li', {}, withBatchLink(text, Number(batches[i]) || 0));
  const items = named.slice(0, lines.length).map(line);
  const rest = named.slice(lines.length);
  if (more > 0 && rest.length > 0) {
    const unnamed = more - rest.length;
    const open = el('ul', { className: 'refused-rest' },
      rest.map((text, k) => line(text, lines.length + k)),
      unnamed > 0 ? el('li', { className: 'refused-more' }, `…and ${groupDigits(unnamed)} not named`) : null);
    items.push(el('li', { className: 'refused-more' },
      el('details', { className: 'refused-all' }, el('summary', {}, moreLine(more)), open)));
  } else if (more > 0) {
    items.push(el('li', { className: 'refused-more' }, moreLine(more)));
  }
  list.replaceChildren(...items);
  show(list, items.length > 0);
}

// The files of a confirmation past the first few, under "…and N more": a disclosure that opens
// on every one of them, as every other list of files does. A batch may hold thousands: they
// are drawn when it first opens.
export function restOfFiles(rest) {
  const list = el('ul', { className: 'confirm-rest' });
  const all = el('details', { className: 'confirm-all' }, el('summary', {}, moreLine(rest.length)), list);
  all.addEventListener('toggle', () => {
    if (all.open && list.childElementCount === 0) list.replaceChildren(...rest.map((line) => el('li', {}, line)));
  });
  return all;
}

// Gives a bar the look of an outcome ('done', 'partial', 'failed'): the done look is the
// bar's own.
export function setLook(node, look) {
  const wanted = lookClass(look);
  for (const c of ['is-partial', 'is-error']) node.classList.toggle(c, c === wanted);
}

// The result bar of a view without the audit's applied bar: a headline, a line of detail,
// the files a batch refused, and Undo while the batch it reports can be undone. ids: { bar,
// text, undo }; without `undo` the bar has no Undo.
export function resultBar(ids, { undoLabel = 'Undo' } = {}) {
  const text = el('p', { className: 'result-msg', id: ids.text });
  const sub = el('p', { className: 'result-sub', hidden: true });
  const files = el('ul', { className: 'refused-files', hidden: true });
  const undo = ids.undo ? el('button', { type: 'button', className: 'btn applied-undo small', id: ids.undo, hidden: true }, undoLabel) : null;
  const bar = el('div', { className: 'result-bar', id: ids.bar, role: 'status', hidden: true },
    el('div', { className: 'result-body' }, text, sub, files), undo);
  const bars = {
    node: bar,
    undo,
    // An outcome: { headline, detail, look, lines, more } (look and lines from outcomeOf).
    report({ headline, detail = '', look = 'done', lines = [], more = 0, all = null, batches = [] }, { canUndo = false } = {}) {
      setText(text, headline);
      setText(sub, detail);
      show(sub, detail !== '');
      paintRefused(files, { lines, more, all, batches });
      setLook(bar, look);
      show(undo, canUndo);
      show(bar, true);
    },
    // A line that is no batch's outcome: a notice, or a failure in the failure look.
    say(line, { canUndo = false, error = false } = {}) {
      bars.report({ headline: line, look: error ? 'failed' : 'done' }, { canUndo });
    },
    // The focus on the headline, which a screen reader reads out: where the focus lands
    // after a batch or an undo, never on a button that would act on a second press.
    focus(options) { return focusHeading(text, options); },
    hide() { show(bar, false); },
    hideUndo() { show(undo, false); },
  };
  return bars;
}

// spec:
//   kind         'renames' | 'archive' | 'reorg' (what is sent, and to which command)
//   ids, yesLabel, label   the confirm bar's parts, its commit button and its group name
//   verb         the acknowledgement's verb: 'renaming', 'archiving', 'moving'
//   root()       the folder the batch is in
//   chosen()     the changes as they stand now: { old_path, new_path | new_name, label? }
//   listsFiles   false when the view lists the changes itself (the archive preview, which
//                also marks the referenced files): the bar then lists none
//   checking(items)          the message while the check runs: { headline, detail }
//   message(items, impact)   the message once it has run (`impact.brief` is its sentence)
//   onChecked(impact)        after the check (the archive preview marks referenced rows)
//   onApplying(items), onApplied(outcome, items), onFailed(error, items)
//   onStopped(stopped, items)  the apply stopped after files moved (stoppedApply's reading of
//                            its error); the batch is kept for Undo. Without it, onFailed.
//   onUndone(detail)         the undo this view asked for (askUndo) was done in History,
//                            with the "batch-undone" news (its outcome)
//   onForgotten(detail)      the batch kept for Undo was undone elsewhere (History), with
//                            the "batch-undone" news (its outcome)
export function createBatchFlow(spec) {
  const sender = SENDERS[spec.kind];
  const parts = confirmBar(spec.ids, { yesLabel: spec.yesLabel, label: spec.label || 'Confirm the changes' });
  let ticket = 0;
  let approved = null;
  let lastBatchId = 0;
  // Set while an undo runs: a second press of Undo meanwhile sends nothing.
  let undoing = false;
  // Marks the "batch-applied" / "batch-undone" this flow sends, so its view can tell its own.
  const origin = Symbol(spec.kind);

  // A view's message: { headline, detail }, or a plain text that is all headline. The detail
  // starts with a blank, so the message reads as one text where it is read whole.
  function say(message) {
    const m = typeof message === 'string' ? { headline: message, detail: '' } : (message || {});
    setText(parts.head, m.headline || '');
    setText(parts.detail, m.detail || '');
    show(parts.detail, Boolean(m.detail));
  }

  function paintFiles(impact, items) {
    if (spec.listsFiles === false) {
      parts.files.replaceChildren();
      show(parts.files, false);
      return;
    }
    const { lines, more, all } = fileLines(impact, items, LISTED_FILES, spec.root());
    const rows = lines.map((line) => el('li', {}, line));
    if (more > 0) rows.push(el('li', { className: 'confirm-more' }, restOfFiles(all.slice(lines.length))));
    parts.files.replaceChildren(...rows);
    show(parts.files, rows.length > 0);
  }

  // The drawings the check could not read, named under a closed disclosure.
  function paintUnreadable(impact) {
    const { lines, more } = unreadableLines(impact, spec.root());
    const rows = lines.map((line) => el('li', {}, line));
    if (more > 0) rows.push(el('li', { className: 'confirm-more' }, `…and ${groupDigits(more)} more`));
    const n = lines.length + more;
    setText(parts.unreadSummary, `Show the ${countText(n, 'drawing', 'drawings')} that couldn’t be read`);
    parts.unreadList.replaceChildren(...rows);
    parts.unread.open = false;
    show(parts.unread, lines.length > 0);
  }

  function close() {
    ticket += 1;
    approved = null;
    show(parts.bar, false);
    show(parts.ack, false);
    parts.ackBox.checked = false;
  }

  // Opens the bar on the changes chosen now, runs the check, and waits for the commit.
  // `text` overrides the message for a set with nothing to send (the button stays disabled).
  async function ask({ text = null } = {}) {
    const items = spec.chosen();
    const mine = ++ticket;
    approved = null;
    show(parts.ack, false);
    parts.ackBox.checked = false;
    parts.yes.disabled = true;
    show(parts.bar, true);
    paintFiles(null, items);
    paintUnreadable(null);
    if (text !== null || items.length === 0) {
      say(text ?? '');
      return;
    }
    say(spec.checking(items));
    const impact = await xrefImpactCheck(spec.root(), items.map((i) => i.old_path), plannedMoves(items),
      spec.kind === 'renames' ? 'rename' : spec.kind);
    if (mine !== ticket) return;  // cancelled or asked again meanwhile
    if (spec.onChecked) spec.onChecked(impact);
    say(spec.message(items, { ...impact, brief: impact.brief ?? impact.text }));
    paintFiles(impact, items);
    paintUnreadable(impact);
    approved = new Set(items.map(batchKey));
    if (impact.breaking) {
      setText(parts.ackText, ackSentence(spec.verb, impact.count, impact.links, (impact.leftLinks || []).length));
      show(parts.ack, true);
      parts.ackBox.focus();
    } else {
      parts.yes.disabled = false;
      parts.yes.focus();
    }
  }

  // The commit: exactly the set the check approved, or a new check when it changed.
  async function commit() {
    const items = spec.chosen();
    if (items.length === 0) return;
    if (!sameKeySet(new Set(items.map(batchKey)), approved)) {
      await ask();
      return;
    }
    close();
    if (spec.onApplying) spec.onApplying(items);
    let result;
    try {
      result = await invoke(sender.command, sender.args(spec.root(), items));
    } catch (error) {
      // Stopped after files moved: the batch stands in the journal, and its Undo puts back
      // what it changed. Any other refusal changed nothing.
      const stopped = stoppedApply(error);
      if (stopped && spec.onStopped) {
        lastBatchId = stopped.batchId;
        spec.onStopped(stopped, items);
        emit('batch-applied', {
          id: stopped.batchId, kind: spec.kind, root: spec.root(), origin, applied: stopped.done, skipped: stopped.total - stopped.done, stopped: true,
        });
        return;
      }
      spec.onFailed(error, items);
      return;
    }
    const outcome = batchOutcome(result);
    lastBatchId = outcome.batchId;
    spec.onApplied(outcome, items);
    emit('batch-applied', { id: outcome.batchId, kind: spec.kind, root: spec.root(), origin, applied: outcome.applied, skipped: outcome.skipped });
  }

  parts.yes.addEventListener('click', () => commit());
  parts.no.addEventListener('click', () => {
    close();
    if (spec.onCancel) spec.onCancel();
  });
  // The focus stays on the box: a second Space unticks it, never commits. The commit
  // button is the next Tab stop.
  parts.ackBox.addEventListener('change', () => {
    parts.yes.disabled = !parts.ackBox.checked;
  });
  // The batch whose undo preview this flow opened in History, until its undo comes back.
  let undoAsked = 0;
  on('batch-undone', (detail) => {
    if (!lastBatchId || !detail || Number(detail.id) !== lastBatchId) return;
    lastBatchId = 0;
    if (undoAsked === Number(detail.id) && spec.onUndone) {
      undoAsked = 0;
      spec.onUndone(detail);
      return;
    }
    if (spec.onForgotten) spec.onForgotten(detail);
  });

  return {
    bar: parts.bar,
    ask,
    commit,
    cancel: close,
    isOpen: () => !parts.bar.hidden,
    batchId: () => lastBatchId,
    // Undoes the batch this view applied last. Resolves to the outcome, or throws with the
    // batch still applied (and still offered); resolves to null with nothing sent when there
    // is no batch or its undo is already running.
    async undo() {
      const id = lastBatchId;
      if (!id || undoing) return null;
      undoing = true;
      try {
        return await undoBatch(id, { kind: spec.kind, root: spec.root(), settled: () => { lastBatchId = 0; }, origin });
      } finally {
        undoing = false;
      }
    },
    // Undo shows first what it would put back, in the one undo preview History has: History
    // opens at the batch with its preview, the undo happens there on the user's word, and
    // what it did comes back to the view (onUndone). False when there is no batch to undo.
    askUndo() {
      const id = lastBatchId;
      if (!id) return false;
      undoAsked = id;
      emit('show-batch', { id, preview: true });
      return true;
    },
    // Whether a "batch-applied" / "batch-undone" came from this flow.
    owns: (detail) => Boolean(detail) && detail.origin === origin,
    forget() { lastBatchId = 0; },
  };
}
