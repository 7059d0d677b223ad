// The References view's DOM, built once into its section: the empty face, and the results
// with their head, the DWG caution, the count line with the grouping control and legend, and
// the list. `on` holds the handlers.
import { $, el } from '../../kit/dom.js';
import { emptyFace } from '../../kit/empty_face.js';

export const dot = (present) => el('span', { className: `xr-dot ${present ? 'ok' : 'missing'}`, aria: { hidden: 'true' } });

export function build(on) {
  const body = $('xref-body');
  if (!body) return null;
  const ui = {
    emptyButton: el('button', { type: 'button', className: 'btn primary', on: { click: on.map } }),
    subline: el('p', { className: 'xr-subline' }),
    caution: el('div', { className: 'xr-caution', role: 'alert', hidden: true }),
    count: el('span', { className: 'xr-count' }),
    byFile: el('button', { type: 'button', className: 'seg', title: 'Group by referenced file: who references each file' }, 'By file'),
    byHost: el('button', { type: 'button', className: 'seg', title: 'Group by host drawing: what each drawing references' }, 'By host'),
    groupNote: el('p', { className: 'xr-group-note' }),
    coverage: el('p', { className: 'xr-coverage', hidden: true }),
    list: el('div', { className: 'xr-list', role: 'list' }),
  };
  // The card's action comes first, as on every view's empty card; it has no icon but the
  // done look's, for a folder mapped with nothing missing.
  const empty = emptyFace({ id: 'xr-empty', actions: [ui.emptyButton], help: 'xrefHelp' });
  Object.assign(ui, { emptyFace: empty, empty: empty.card });
  const head = el('div', { className: 'xr-head' },
    el('button', { type: 'button', className: 'btn', id: 'xr-repath-open', on: { click: on.repath } }, 'Repair & repath…'),
    el('button', { type: 'button', className: 'btn', id: 'xr-dwg-open', on: { click: on.dwg } }, 'DWG setup…'),
    el('span', { className: 'divider' }),
    el('button', { type: 'button', className: 'btn', on: { click: on.map } }, 'Rescan'));
  const segmented = el('div', { className: 'segmented', role: 'group', aria: { label: 'Group references by' } }, ui.byFile, ui.byHost);
  const legend = el('span', { className: 'xr-legend' }, dot(true), ' resolved here ', dot(false), ' missing from folder');
  ui.countHead = el('div', { className: 'xr-count-head', hidden: true }, ui.count, segmented, legend);
  // The view's own heading names it; the results start with what was mapped.
  ui.results = el('div', { className: 'xr-results', hidden: true },
    ui.subline, head, ui.caution, ui.countHead, ui.groupNote, ui.coverage, ui.list);
  body.replaceChildren(ui.empty, ui.results);
  return ui;
}
