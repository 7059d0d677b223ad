// The face a view shows while it has nothing to show yet: an icon, a title, a line under it,
// the view's actions (its main one first) and "Learn more →" to its help. One markup for
// every view: `id` names the card and its parts (`<id>-icon`, `<id>-title`, `<id>-sub`).
// Hands back the card and the parts a view paints.
import { el } from './dom.js';

export function emptyFace({ id, icon = null, title = '', sub = '', actions = [], help }) {
  const face = {
    icon: el('div', { className: 'empty-icon', id: `${id}-icon`, dataset: icon ? { icon } : {} }),
    title: el('h2', { className: 'empty-title', id: `${id}-title` }, title),
    sub: el('p', { className: 'empty-sub', id: `${id}-sub` }, sub),
  };
  face.card = el('div', { className: 'empty-card', id },
    face.icon, face.title, face.sub,
    el('div', { className: 'empty-actions' },
      ...actions,
      el('a', { href: '#', className: 'learn-more', dataset: { link: help } }, 'Learn more →')));
  return face;
}
