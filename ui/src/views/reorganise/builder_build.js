// The layout builder's dialog, built once into the page: the stored layouts, templates, the
// AI draft, name and fallback, the segment rows, the preview and Save. It hands back the nodes
// the builder paints.
import { el } from '../../kit/dom.js';
import { LO_TEMPLATES } from './logic.js';

// on: { close, choose, newBlank, remove, template(t), draft, name(text), fallback(text),
//       add(segment), save }
export function buildBuilder(on) {
  const lui = {
    title: el('h2', { id: 'lo-title' }, 'Folder layout'),
    list: el('select', { id: 'lo-list', on: { change: on.choose } }),
    // Two lines, so the example in the placeholder can be read whole; Enter drafts.
    aiInput: el('textarea', {
      id: 'lo-ai-input', aria: { label: 'Describe the folder structure' },
      placeholder: 'e.g. a Drawings folder, then a subfolder per Discipline, then by file type; unsortable files in Unsorted',
      on: { keydown: (e) => { if (e.key === 'Enter') { e.preventDefault(); on.draft(); } } },
    }),
    aiDraft: el('button', { type: 'button', className: 'btn ghost small', id: 'lo-ai-draft', on: { click: on.draft } }, 'Draft'),
    aiMsg: el('p', { className: 'lo-msg', id: 'lo-ai-msg', aria: { live: 'polite' } }),
    name: el('input', { type: 'text', id: 'lo-name', on: { input: (e) => on.name(e.target.value) } }),
    fallback: el('input', { type: 'text', id: 'lo-fallback', placeholder: 'Unsorted', on: { input: (e) => on.fallback(e.target.value) } }),
    segments: el('div', { className: 'lo-segments', id: 'lo-segments', role: 'list', aria: { label: 'Folder segments' } }),
    std: el('b', { id: 'lo-std' }, 'the active standard'),
    source: el('span', { className: 'lo-hint', id: 'lo-source' }),
    preview: el('div', { className: 'lo-preview', id: 'lo-preview' }),
    save: el('button', { type: 'button', className: 'btn primary', id: 'lo-save', disabled: true, on: { click: on.save } }, 'Saved ✓'),
    msg: el('p', { className: 'lo-msg', id: 'lo-msg', aria: { live: 'polite' } }),
  };
  lui.aiInput.rows = 2;
  // The dialog's parts as in the page's other dialogs: the close button at the top right, the
  // saved layouts in a labelled drop-down, and Save pinned below a scrolling body, so Save,
  // its message and the heading the focus lands on after a save stay in sight.
  lui.body = el('div', { className: 'lo-body' },
    el('div', { className: 'lo-list-row' },
      el('label', { htmlFor: 'lo-list', className: 'lo-list-label' }, 'Saved layouts'),
      lui.list,
      el('div', { className: 'lo-list-actions' },
        el('button', {
          type: 'button', className: 'btn ghost small', id: 'lo-new', title: 'Start a blank layout — the templates and AI draft below are the other ways in',
          on: { click: on.newBlank },
        }, 'New blank'),
        el('button', { type: 'button', className: 'btn ghost small danger-text', id: 'lo-delete', on: { click: on.remove } }, 'Delete'))),
    el('div', { className: 'lo-section' },
      el('h3', {}, 'Start from a template'),
      el('p', { className: 'lo-hint' }, 'a common structure to tweak — nothing is saved until you hit Save'),
      el('div', { className: 'lo-templates', id: 'lo-templates' },
        LO_TEMPLATES.map((t) => el('button', { type: 'button', className: 'btn ghost small', on: { click: () => on.template(t) } }, t.label)))),
    el('div', { className: 'lo-section', id: 'lo-ai-row' },
      el('h3', {}, 'Draft with AI'),
      el('p', { className: 'lo-hint' }, 'describe your folder structure in plain English; review & edit the segments before saving'),
      el('div', { className: 'lo-ai-line' }, lui.aiInput, lui.aiDraft),
      lui.aiMsg),
    el('div', { className: 'lo-fields' },
      el('div', { className: 'lo-field' }, el('label', { htmlFor: 'lo-name' }, 'Layout name'), lui.name),
      el('div', { className: 'lo-field' },
        el('label', { htmlFor: 'lo-fallback' }, 'Fallback folder'), lui.fallback,
        el('p', { className: 'lo-hint' }, 'where files that can’t be sorted go, so nothing is ever lost'))),
    el('div', { className: 'lo-section' },
      el('h3', {}, 'Folder segments'),
      el('p', { className: 'lo-hint' }, 'outermost → innermost · a file lands at root / segments / its name'),
      el('div', { className: 'lo-add' },
        el('button', { type: 'button', className: 'btn ghost small', id: 'lo-add-literal', on: { click: () => on.add({ type: 'literal', text: '' }) } }, '+ Folder name'),
        el('button', { type: 'button', className: 'btn ghost small', id: 'lo-add-field', on: { click: () => on.add({ type: 'field', text: '' }) } }, '+ Field'),
        el('button', { type: 'button', className: 'btn ghost small', id: 'lo-add-ext', on: { click: () => on.add({ type: 'ext', text: '' }) } }, '+ Extension')),
      lui.segments,
      el('p', { className: 'lo-help', id: 'lo-help' }, 'Field segments read values from your ', lui.std,
        ' (change it in the Standard selector on the left). A file whose value can’t be read parks in the fallback folder.')),
    el('div', { className: 'lo-section' },
      el('h3', {}, 'Preview ', lui.source),
      lui.preview));
  // WebKitGTK leaves a control reached by Tab partly hidden at the body's edge when any of it
  // shows; the whole control is brought into view (nothing moves when it is in view already).
  lui.body.addEventListener('focusin', (event) => event.target.scrollIntoView({ block: 'nearest' }));
  lui.panel = el('div', { className: 'modal lo-panel', id: 'lo-panel' },
    el('button', { type: 'button', className: 'modal-close', id: 'lo-close', aria: { label: 'Close layout editor' }, on: { click: on.close } }, '×'),
    el('div', { className: 'lo-head' }, lui.title),
    lui.body,
    el('div', { className: 'lo-bottom' }, lui.save, lui.msg));
  lui.overlay = el('div', {
    className: 'onboard-overlay lo-overlay', id: 'lo-overlay', role: 'dialog', aria: { modal: 'true', labelledby: 'lo-title' }, hidden: true,
  }, lui.panel);
  document.body.append(lui.overlay);
  return lui;
}
