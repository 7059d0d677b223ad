// The Duplicates view's markup, built once: the empty card, the options, the counts and the
// archive button, the archive preview and the card list (the batch flow's confirm bar and
// result bar go under the counts once the view has made them). `on` holds the handlers;
// build hands back the nodes the other parts paint.
import { $, el } from '../../kit/dom.js';
import { emptyFace } from '../../kit/empty_face.js';

export function emptySub() {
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
    el('input', { type: 'checkbox', id, on: { change: (event) => onChange(event.target.checked) } }), ` ${label}`);
}

// on: { emptyAction, rescan, policy(value), option(name, on), restoreHidden, archive }
export function build(on) {
  const body = $('dup-body');
  if (!body) return null;
  const policy = el('select', { id: 'dup-policy', aria: { label: 'Suggest keeper' }, on: { change: (event) => on.policy(event.target.value) } },
    el('option', { value: 'modified' }, 'Newest edited'),
    el('option', { value: 'created' }, 'Oldest (original)'),
    el('option', { value: 'name' }, 'Cleanest name'));
  const ui = {
    emptyAction: el('button', { type: 'button', className: 'btn primary', id: 'dup-empty-action', on: { click: on.emptyAction } }, 'Find duplicates'),
    sub: el('p', { className: 'panel-sub', id: 'dup-sub' }),
    options: el('div', { className: 'dup-options', id: 'dup-options', hidden: true },
      el('label', { className: 'dup-option', title: 'Which file each group pre-selects as the keeper. This only changes the suggestion — you can always override it by clicking a different file in a group.' },
        'Suggest keeper: ', policy),
      checkbox('dup-cross', 'Compare across file types',
        'Off (default): a .dwg and its same-named .pdf plot are treated as companions, not duplicates. On: match by name across file types.',
        (value) => on.option('crossExtension', value)),
      checkbox('dup-same-folder', 'Same folder only',
        'On: only files in the same folder are compared — a working copy and a deliberate copy kept in a subfolder won\'t be flagged against each other.',
        (value) => on.option('sameFolderOnly', value)),
      checkbox('dup-bytes', 'Byte-identical only',
        'Show only byte-identical (likely-duplicate) groups; hide the same-name \'review\' groups that could be genuine revisions.',
        (value) => on.option('bytesOnly', value))),
    hiddenText: el('span', { id: 'dup-hidden-text' }),
    count: el('div', { className: 'counts', id: 'dup-count' }),
    archive: el('button', { type: 'button', className: 'btn primary small', id: 'dup-archive', on: { click: on.archive } }, 'Archive non-keepers…'),
    previewHead: el('p', { className: 'dup-preview-head', id: 'dup-preview-head' }, 'These files would move into _archive/ (keepers stay put):'),
    previewList: el('div', { className: 'dup-preview-list', id: 'dup-preview-list' }),
    list: el('div', { className: 'dup-list', id: 'dup-list', role: 'list', aria: { label: 'Duplicate groups' } }),
    policy,
  };
  const empty = emptyFace({
    id: 'dup-empty', icon: 'copy', title: 'Find duplicate files', sub: emptySub(), actions: [ui.emptyAction], help: 'duplicatesHelp',
  });
  Object.assign(ui, { emptyFace: empty, empty: empty.card });
  ui.hidden = el('p', { className: 'dup-hidden', id: 'dup-hidden', hidden: true },
    ui.hiddenText,
    el('button', { type: 'button', className: 'btn ghost small', id: 'dup-show-hidden', on: { click: on.restoreHidden } }, 'Show hidden'));
  ui.head = el('div', { className: 'results-head', id: 'dup-head', hidden: true },
    ui.count,
    el('span', { className: 'legend' },
      el('span', { className: 'dup-tier dup-tier-high' }, 'likely duplicate'),
      el('span', { className: 'dup-tier dup-legend-review' }, 'same name, review')),
    ui.archive);
  ui.preview = el('div', { className: 'dup-preview', id: 'dup-preview', hidden: true }, ui.previewHead, ui.previewList);
  ui.results = el('div', { className: 'panel dup-results', id: 'dup-results', hidden: true },
    el('div', { className: 'panel-head' },
      el('div', {}, el('h2', { className: 'panel-title' }, 'Duplicates'), ui.sub),
      el('button', { type: 'button', className: 'btn ghost small', id: 'dup-rescan', on: { click: on.rescan } }, 'Rescan')),
    el('div', { className: 'results-bar' }, ui.options, ui.hidden, ui.head),
    ui.preview,
    ui.list);
  body.replaceChildren(ui.empty, ui.results);
  return ui;
}
