// A few DOM stand-ins, enough for the kit pieces that only set text, classes and timers on a
// node: the page tests run without a browser.
class FakeNode {}
globalThis.Node ??= FakeNode;
globalThis.document ??= { createTextNode: (text) => Object.assign(new FakeNode(), { text }) };

export function fakeElement() {
  const classes = new Set();
  const node = new FakeNode();
  Object.assign(node, {
    hidden: false,
    children: [],
    offsetWidth: 10,
    classList: {
      add: (c) => classes.add(c),
      remove: (c) => classes.delete(c),
      contains: (c) => classes.has(c),
      toggle: (c, on) => { if (on) classes.add(c); else classes.delete(c); return on; },
    },
    replaceChildren(...kids) { this.children = kids; },
    // Enough of a place among siblings for a node moved before another.
    nextElementSibling: null,
    before(...kids) { for (const k of kids) k.nextElementSibling = node; },
    append(...kids) { this.children.push(...kids); },
  });
  Object.defineProperty(node, 'text', { get() { return node.children.map((k) => k.text).join(''); } });
  return node;
}
