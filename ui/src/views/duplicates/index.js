// The Duplicates view: finds files whose names look like copies of one another in the shared
// folder, suggests a keeper in each group (the user may pick another), hides groups the user
// marks "Not a duplicate", and archives the copies not kept: a dry run first, the XREF check,
// one journalled batch on confirmation, and Undo.
import { $, el, setText, show } from '../../kit/dom.js';
import { requestGate } from '../../kit/requests.js';
import { groupDigits, formatBytes, formatTime, formatTimeAbs } from '../../kit/format.js';
import { invoke } from '../../core/bridge.js';
import { folder } from '../../core/folder.js';
import { current as standardInUse } from '../../core/standards.js';
import { registerView } from '../../core/registry.js';
import { createBatchFlow, resultBar } from '../../frame/batch_flow.js';
import { chooseActiveFolder, focusViewHeading } from '../../frame/shell.js';
import { focusLost } from '../../kit/focus.js';
import {
  pickKeeperByPolicy, nonKeeperPaths, highGroupCount, archiveButtonTitle, countLine, hiddenLine,
  examinedLine, noGroupsLine, movableRows, archivePlanBase, archivePlanMessage,
  archivedLine, archiveUndoneLine, previewFrom, previewTo,
} from './logic.js';

// Cards drawn at once; "Show more" draws the next as many. Selection and archive read the
// model, so undrawn groups archive exactly as their suggested keepers say.
const CARD_CAP = 200;

const result = resultBar({ bar: 'dup-result', text: 'dup-result-text', undo: 'dup-undo' });
result.undo.addEventListener('click', () => undoArchive());

// The archive batch: the preview's movable rows, checked, confirmed, sent and undone.
const flow = createBatchFlow({
  kind: 'archive',
  verb: 'archiving',
  ids: { bar: 'dup-confirm', msg: 'dup-confirm-msg', ack: 'dup-ack', ackBox: 'dup-ack-box', ackText: 'dup-ack-text', yes: 'dup-archive-now', no: 'dup-cancel' },
  yesLabel: 'Archive now',
  label: 'Confirm the archive',
  root: () => dupRoot,
  chosen: archiveItems,
  checking: () => `${archivePlanBase(dupArchivePlan)} · checking XREF references…`,
  message: (items, impact) => archivePlanMessage(dupArchivePlan, impact.brief),
  onChecked: (impact) => {
    referenced = new Set(Array.isArray(impact.warnings) ? impact.warnings : []);
    drawPreview();
  },
  onCancel: () => hidePreview(),
  onApplying: () => hidePreview(),
  onApplied: ({ applied, skipped, batchId }) => {
    result.say(archivedLine(applied, skipped), { canUndo: batchId > 0 });
    findDuplicates({ keepResult: true });
  },
  onFailed: (error) => notice(`Couldn’t archive those files: ${error}`),
  // An archive undone from History has no Undo left here.
  onForgotten: () => result.hideUndo(),
});

const scanGate = requestGate();
const previewGate = requestGate();

// The view's model.
let dupGroups = [];
let dupRoot = '';
let dupKeeperPolicy = 'modified';
let dupArchivePlan = [];
let keepers = [];      // keepers[i]: the kept member of dupGroups[i]
let referenced = new Set();  // file names the XREF check found still referenced
let drawLimit = CARD_CAP;
let built = false;

function dupEmptySub() {
  return [
    'Finds files that look like copies of one another (',
    el('code', {}, 'plan'), ', ', el('code', {}, 'plan (1)'), ', ',
    el('code', {}, 'Plan_Final_v3_REAL_USE_THIS'),
    ') by normalizing their names. ', el('b', {}, 'Detection only:'),
    ' it shows you the groups and suggests which file to keep, and never moves, renames, or deletes anything on its own — resolving a group is a separate step you approve.',
  ];
}

function checkbox(id, label, help, onChange) {
  return el('label', { className: 'dup-option', title: help },
    el('input', { type: 'checkbox', id, on: { change: onChange } }), ` ${label}`);
}

function build() {
  if (built) return;
  const body = $('dup-body');
  if (!body) return;
  built = true;
  const policy = el('select', { id: 'dup-policy', aria: { label: 'Suggest keeper' }, on: { change: changePolicy } },
    el('option', { value: 'modified' }, 'Newest edited'),
    el('option', { value: 'created' }, 'Oldest (original)'),
    el('option', { value: 'name' }, 'Cleanest name'));
  body.replaceChildren(
    el('div', { className: 'empty-card', id: 'dup-empty' },
      el('div', { className: 'empty-icon', dataset: { icon: 'copy' } }),
      el('h2', { className: 'empty-title', id: 'dup-empty-title' }, 'Find duplicate files'),
      el('p', { className: 'empty-sub', id: 'dup-empty-sub' }, dupEmptySub()),
      el('div', { className: 'empty-actions' },
        el('button', { type: 'button', className: 'btn primary', id: 'dup-empty-action', on: { click: emptyAction } }, 'Find duplicates'),
        el('a', { href: '#', className: 'learn-more', dataset: { link: 'duplicatesHelp' } }, 'Learn more →'))),
    el('div', { className: 'panel dup-results', id: 'dup-results', hidden: true },
      el('div', { className: 'panel-head' },
        el('div', {},
          el('h2', { className: 'panel-title' }, 'Duplicates'),
          el('p', { className: 'panel-sub', id: 'dup-sub' })),
        el('button', { type: 'button', className: 'btn ghost small', id: 'dup-rescan', on: { click: () => findDuplicates() } }, 'Rescan')),
      el('div', { className: 'results-bar' },
        el('div', { className: 'dup-options', id: 'dup-options', hidden: true },
          el('label', { className: 'dup-option', title: 'Which file each group pre-selects as the keeper. This only changes the suggestion — you can always override it by clicking a different file in a group.' },
            'Suggest keeper: ', policy),
          checkbox('dup-cross', 'Compare across file types',
            'Off (default): a .dwg and its same-named .pdf plot are treated as companions, not duplicates. On: match by name across file types.',
            () => findDuplicates()),
          checkbox('dup-same-folder', 'Same folder only',
            'On: only files in the same folder are compared — a working copy and a deliberate copy kept in a subfolder won\'t be flagged against each other.',
            () => findDuplicates()),
          checkbox('dup-bytes', 'Byte-identical only',
            'Show only byte-identical (likely-duplicate) groups; hide the same-name \'review\' groups that could be genuine revisions.',
            () => { drawLimit = CARD_CAP; drawCards(); })),
        el('p', { className: 'dup-hidden', id: 'dup-hidden', hidden: true },
          el('span', { id: 'dup-hidden-text' }),
          el('button', { type: 'button', className: 'btn ghost small', id: 'dup-show-hidden', on: { click: restoreHidden } }, 'Show hidden')),
        el('div', { className: 'results-head', id: 'dup-head', hidden: true },
          el('div', { className: 'counts', id: 'dup-count' }),
          el('span', { className: 'legend' },
            el('span', { className: 'dot dot-good' }), 'likely duplicate',
            el('span', { className: 'dot dot-muted dup-legend-review' }), 'same name, review'),
          el('button', { type: 'button', className: 'btn primary small', id: 'dup-archive', on: { click: previewArchive } }, 'Archive non-keepers…')),
        flow.bar,
        result.node),
      el('div', { className: 'dup-preview', id: 'dup-preview', hidden: true },
        el('p', { className: 'dup-preview-head', id: 'dup-preview-head' }, 'These files would move into _archive/ (keepers stay put):'),
        el('div', { className: 'dup-preview-list', id: 'dup-preview-list' })),
      el('div', { className: 'dup-list', id: 'dup-list' })));
}

function emptyAction() {
  if (folder()) findDuplicates();
  else chooseActiveFolder();
}

function paintEmpty(title = 'Find duplicate files', sub = null) {
  build();
  show($('dup-results'), false);
  show($('dup-empty'), true);
  setText($('dup-empty-title'), title);
  setText($('dup-empty-sub'), sub === null ? dupEmptySub() : sub);
  setText($('dup-empty-action'), folder() ? 'Find duplicates' : 'Choose folder…');
}

function notice(text) {
  result.say(text);
}

function hidePreview() {
  previewGate.cancel();
  dupArchivePlan = [];
  referenced = new Set();
  flow.cancel();
  show($('dup-preview'), false);
  $('dup-preview-list').replaceChildren();
}

// ---- scan ----------------------------------------------------------------------------------

// `keepResult`: the rescan after an archive, an undo or a dismissal keeps the result strip,
// so the Undo of the batch just applied stays in reach.
export async function findDuplicates({ keepResult = false } = {}) {
  build();
  const root = folder();
  if (!root) {
    paintEmpty('Choose a folder to check for duplicates');
    chooseActiveFolder();
    return;
  }
  const ticket = scanGate.next();
  dupRoot = root;
  show($('dup-empty'), false);
  show($('dup-results'), true);
  if (focusLost()) focusViewHeading('duplicates');
  setText($('dup-sub'), `${root} · looking for duplicates…`);
  show($('dup-head'), false);
  hidePreview();
  if (!keepResult) result.hide();
  $('dup-list').replaceChildren();
  const options = { cross_extension: $('dup-cross').checked, same_folder_only: $('dup-same-folder').checked };
  let report;
  try {
    report = await invoke('find_duplicates', { path: root, ruleset: standardInUse(), options });
  } catch (error) {
    // A reply to an older scan, or for a folder no longer shared, paints nothing.
    if (!scanGate.isCurrent(ticket) || folder() !== root) return;
    paintEmpty('Couldn’t check for duplicates', String(error));
    return;
  }
  if (!scanGate.isCurrent(ticket) || folder() !== root) return;
  paintReport(report || {});
}

function paintReport(report) {
  dupGroups = Array.isArray(report.duplicates) ? report.duplicates.filter((g) => Array.isArray(g.members) && g.members.length > 0) : [];
  keepers = dupGroups.map((g) => pickKeeperByPolicy(g.members, dupKeeperPolicy));
  drawLimit = CARD_CAP;
  const total = Number(report.total) || 0;
  const dismissed = Number(report.dismissed) || 0;
  show($('dup-options'), true);
  setText($('dup-hidden-text'), dismissed > 0 ? hiddenLine(dismissed) : '');
  show($('dup-hidden'), dismissed > 0);
  setText($('dup-sub'), examinedLine(dupRoot, total));
  if (dupGroups.length === 0) {
    show($('dup-head'), false);
    $('dup-list').replaceChildren(el('p', { className: 'dup-none' }, noGroupsLine(total)));
    return;
  }
  show($('dup-head'), true);
  const archive = $('dup-archive');
  archive.disabled = highGroupCount(dupGroups) === 0;
  archive.title = archiveButtonTitle(dupGroups);
  drawCards();
}

// ---- cards ---------------------------------------------------------------------------------

function memberFacts(m) {
  let text = `${formatBytes(m.size)} · edited ${formatTime(m.mtime)}`;
  if (Number(m.created)) text += ` · created ${formatTime(m.created)}`;
  return text;
}

function memberRow(gi, mi, m) {
  const kept = keepers[gi] === mi;
  const radio = el('input', {
    type: 'radio', checked: kept, aria: { label: `Keep ${m.name}` }, on: { change: () => setKeeper(gi, mi) },
  });
  radio.name = `dup-keep-${gi}`;  // one radio set per group
  return el('div', { className: `dup-member${kept ? ' is-kept' : ''}`, dataset: { member: String(mi) }, on: { click: () => setKeeper(gi, mi) } },
    radio,
    el('div', { className: 'dup-member-text' },
      el('span', { className: 'dup-name', title: m.path }, m.name),
      el('span', { className: 'dup-facts', title: formatTimeAbs(m.mtime) }, memberFacts(m))),
    el('span', { className: 'dup-tag' }, kept ? 'keep' : 'would be flagged'));
}

function groupCard(gi) {
  const group = dupGroups[gi];
  const high = group.tier === 'high';
  return el('div', { className: `dup-card dup-${high ? 'high' : 'review'}`, dataset: { group: String(gi) } },
    el('div', { className: 'dup-card-head' },
      el('span', { className: 'dup-key' }, group.key ? group.key : '(blank name)'),
      el('span', { className: 'dup-tier' }, high ? 'likely duplicate' : 'same name · review'),
      el('button', {
        type: 'button', className: 'btn ghost small dup-dismiss',
        title: 'These aren’t copies of one another — hide this group on future scans (reversible via “Show hidden”).',
        on: { click: () => dismissGroup(gi) },
      }, 'Not a duplicate')),
    group.members.map((m, mi) => memberRow(gi, mi, m)));
}

function visibleGroupIndexes() {
  const bytesOnly = $('dup-bytes').checked;
  const out = [];
  dupGroups.forEach((g, i) => { if (!bytesOnly || g.tier === 'high') out.push(i); });
  return out;
}

function drawCards() {
  if (dupGroups.length === 0) return;
  setText($('dup-count'), countLine(dupGroups, $('dup-bytes').checked));
  const visible = visibleGroupIndexes();
  const cards = visible.slice(0, drawLimit).map(groupCard);
  if (visible.length > drawLimit) {
    cards.push(el('div', { className: 'cap-note' },
      el('b', {}, `Showing the first ${groupDigits(drawLimit)} of ${groupDigits(visible.length)} groups.`), ' ',
      el('button', {
        type: 'button', className: 'btn ghost small', id: 'dup-more',
        on: { click: () => { drawLimit += CARD_CAP; drawCards(); } },
      }, 'Show more')));
  }
  $('dup-list').replaceChildren(...cards);
}

function setKeeper(gi, mi) {
  keepers[gi] = mi;
  const card = $('dup-list').querySelector(`.dup-card[data-group="${gi}"]`);
  if (!card) return;
  for (const row of card.querySelectorAll('.dup-member')) {
    const kept = Number(row.dataset.member) === mi;
    row.classList.toggle('is-kept', kept);
    row.querySelector('input[type="radio"]').checked = kept;
    setText(row.querySelector('.dup-tag'), kept ? 'keep' : 'would be flagged');
  }
}

function changePolicy() {
  dupKeeperPolicy = $('dup-policy').value;
  keepers = dupGroups.map((g) => pickKeeperByPolicy(g.members, dupKeeperPolicy));
  drawCards();
}

// ---- dismiss and restore -------------------------------------------------------------------

async function dismissGroup(gi) {
  const group = dupGroups[gi];
  if (!group || group.members.length < 2) return;
  try {
    await invoke('dismiss_duplicate_group', { root: dupRoot, members: group.members.map((m) => m.path) });
  } catch (error) {
    notice(`Couldn’t hide that group: ${error}`);
    return;
  }
  findDuplicates({ keepResult: true });
}

async function restoreHidden() {
  try {
    await invoke('restore_dismissed_duplicates', { root: dupRoot });
  } catch (error) {
    notice(`Couldn’t restore hidden groups: ${error}`);
    return;
  }
  findDuplicates({ keepResult: true });
}

// ---- archive -------------------------------------------------------------------------------

function drawPreview() {
  const rows = dupArchivePlan.map((row) => {
    const marked = !row.collision && referenced.has(row.file_name);
    const classes = ['dup-preview-row'];
    if (row.collision) classes.push('is-blocked');
    if (marked) classes.push('is-referenced');
    return el('div', { className: classes.join(' ') },
      el('div', { className: 'dup-preview-name' }, row.file_name,
        marked ? el('span', { className: 'badge' }, '⚠ referenced by a drawing') : null,
        !row.collision && row.path_too_long
          ? el('span', {
            className: 'badge dup-long',
            title: 'This _archive path exceeds the Windows 260-character limit. The file still moves, but some CAD apps may not be able to open it there. Consider archiving fewer nested levels or shortening folder names.',
          }, 'path too long')
          : null),
      el('div', { className: 'dup-preview-move' }, previewFrom(row), ' → ', previewTo(row)));
  });
  $('dup-preview-list').replaceChildren(...rows);
  show($('dup-preview-head'), rows.length > 0);
  show($('dup-preview'), true);
}

export async function previewArchive() {
  result.hide();
  const paths = nonKeeperPaths(dupGroups, keepers);
  if (paths.length === 0) {
    notice('No non-keepers to archive — every likely-duplicate group has a single file kept.');
    return;
  }
  hidePreview();
  const ticket = previewGate.next();
  const root = dupRoot;
  let plan;
  try {
    plan = await invoke('plan_archive_duplicates', { root, paths });
  } catch (error) {
    if (!previewGate.isCurrent(ticket)) return;
    notice(`Couldn’t build the archive preview: ${error}`);
    return;
  }
  if (!previewGate.isCurrent(ticket)) return;
  dupArchivePlan = Array.isArray(plan && plan.plans) ? plan.plans : [];
  drawPreview();
  if (movableRows(dupArchivePlan).length === 0) flow.ask({ text: archivePlanMessage(dupArchivePlan) });
  else flow.ask();
}

// The rows as previewed: a radio changed since does not alter them.
function archiveItems() {
  return movableRows(dupArchivePlan).map((r) => ({ old_path: r.old_path, new_path: r.new_path, label: r.file_name }));
}

async function undoArchive() {
  let outcome;
  try {
    outcome = await flow.undo();
  } catch (error) {
    notice(`Couldn’t undo the archive: ${error}`);
    return;
  }
  if (!outcome) return;
  result.say(archiveUndoneLine(outcome));
  findDuplicates({ keepResult: true });
}

// ---- the frame's hooks ---------------------------------------------------------------------

export function resetDuplicatesView() {
  scanGate.cancel();
  dupGroups = [];
  keepers = [];
  dupRoot = '';
  flow.forget();
  if (!built) return;
  hidePreview();
  $('dup-list').replaceChildren();
  show($('dup-head'), false);
  show($('dup-options'), false);
  show($('dup-hidden'), false);
  result.hide();
  paintEmpty();
}

export async function refreshDupView() {
  build();
  const shared = folder();
  if (shared === dupRoot && dupGroups.length > 0) return;
  if (shared !== dupRoot) {
    resetDuplicatesView();
    return;
  }
  if ($('dup-results').hidden) paintEmpty();
}


registerView('duplicates', { refresh: refreshDupView, reset: resetDuplicatesView, run: () => findDuplicates() },
  { label: 'Duplicates', icon: 'copy' });
