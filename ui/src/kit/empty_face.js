// The face a view shows while it has nothing to show yet: an icon, a title, a line under it,
// the view's actions (its main one first) and "Learn more →" to its help. One markup for
// every view: `id` names the card and its parts (`<id>-icon`, `<id>-title`, `<id>-sub`).
//
// One way to paint it too: `show(title, sub, { done })` and `hide()`. A done face (the work
// finished and nothing is left to do: every name matches, nothing is missing) carries the one
// done look: a check in the success colour in place of the view's icon, the card marked
// `is-done`. A view whose face has no icon shows one only when done.
import { el, icon as drawIcon, setText, show } from './dom.js';

function paintable(face, viewIcon) {
  function paintIcon(done) {
    const name = done ? 'check' : viewIcon;
    show(face.icon, Boolean(name));
    if (!name) return;
    // The view's own icon may be the page's first paint (index.html): redrawn only on change.
    if (face.icon.dataset.drawn !== name) {
      face.icon.replaceChildren(drawIcon(name));
      face.icon.dataset.drawn = name;
    }
  }
  // sub: a text, or nodes (a node, or a list of texts and nodes).
  face.show = (title, sub = '', { done = false } = {}) => {
    setText(face.title, title);
    setText(face.sub, ...(Array.isArray(sub) ? sub : [sub]));
    paintIcon(done);
    face.card.classList.toggle('is-done', done);
    show(face.card, true);
  };
  face.hide = () => show(face.card, false);
  face.isDone = () => face.card.classList.contains('is-done');
  return face;
}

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
  show(face.icon, Boolean(icon));
  return paintable(face, icon);
}

// The same face over markup the page already holds (the kit's markup written out in
// index.html): its parts are found in `card`, its icon is the card's `data-icon`.
export function emptyFaceIn(card) {
  const face = {
    card,
    icon: card.querySelector('.empty-icon'),
    title: card.querySelector('.empty-title'),
    sub: card.querySelector('.empty-sub'),
  };
  return paintable(face, face.icon.dataset.icon || null);
}
