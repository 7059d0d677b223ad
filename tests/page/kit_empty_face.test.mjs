// The kit's empty face, painted the one way every view paints it: a title, a line under it,
// and the one done look (a check in place of the view's icon, the card marked done).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { fakeElement } from './kit_dom_fake.mjs';
import { emptyFaceIn } from '../../ui/src/kit/empty_face.js';

// Enough of an SVG for the kit's icon(): it remembers the paths it was given.
document.createElementNS ??= () => {
  const node = fakeElement();
  node.attributes = {};
  node.setAttribute = (k, v) => { node.attributes[k] = v; };
  return node;
};

function card(viewIcon) {
  const parts = { '.empty-icon': fakeElement(), '.empty-title': fakeElement(), '.empty-sub': fakeElement() };
  parts['.empty-icon'].dataset = viewIcon ? { icon: viewIcon } : {};
  const node = fakeElement();
  node.querySelector = (sel) => parts[sel];
  node.hidden = true;
  return { node, icon: parts['.empty-icon'], title: parts['.empty-title'], sub: parts['.empty-sub'] };
}

// What a face shows: its texts, whether it is done, and the icon drawn (null when hidden).
function seen(c) {
  if (c.node.hidden) return null;
  return { title: c.title.text, sub: c.sub.text, done: c.node.classList.contains('is-done'), icon: c.icon.hidden ? null : c.icon.dataset.drawn };
}

test('show paints the title, the line and the look; done swaps the view icon for the check and back', () => {
  const bold = document.createTextNode('Alert-only:');
  const cases = [
    ['a view with an icon', 'audit', ['Choose a folder to audit', 'Point it at a folder.'], { title: 'Choose a folder to audit', sub: 'Point it at a folder.', done: false, icon: 'audit' }],
    ['done', 'audit', ['All 3 files match the standard', 'Nothing needs renaming.', { done: true }], { title: 'All 3 files match the standard', sub: 'Nothing needs renaming.', done: true, icon: 'check' }],
    ['a line of texts and nodes', 'eye', ['Watch folders', ['Flags names. ', bold, ' nothing is renamed.']], { title: 'Watch folders', sub: 'Flags names. Alert-only: nothing is renamed.', done: false, icon: 'eye' }],
    ['a view without an icon shows none', null, ['Map references in a folder', 'Read-only.'], { title: 'Map references in a folder', sub: 'Read-only.', done: false, icon: null }],
    ['… but the check when done', null, ['Nothing is missing', 'Every reference resolves.', { done: true }], { title: 'Nothing is missing', sub: 'Every reference resolves.', done: true, icon: 'check' }],
  ];
  for (const [name, viewIcon, args, want] of cases) {
    const c = card(viewIcon);
    const face = emptyFaceIn(c.node);
    face.show(...args);
    assert.deepEqual(seen(c), want, name);
  }
});

test('a done face painted again without done loses the look; hide hides the card', () => {
  const c = card('folders');
  const face = emptyFaceIn(c.node);
  face.show('Everything is already in place', '12 files.', { done: true });
  assert.equal(face.isDone(), true);
  face.show('Couldn’t preview moves', 'Try again.');
  assert.deepEqual(seen(c), { title: 'Couldn’t preview moves', sub: 'Try again.', done: false, icon: 'folders' });
  assert.equal(face.isDone(), false);
  face.hide();
  assert.equal(seen(c), null);
});
