// The virtual list: a long list of rows (and optional group heads) of which only the entries
// near the viewport are in the DOM, between spacers that keep the scroll height, so a list of
// thousands paints a few dozen rows. The rows in view are drawn first, the margin on the next
// frame. It is also a roving list: one tab stop (kept drawn, with the row holding the focus,
// so neither falls out of the list when it scrolls away), ↑ ↓ Home End move it, and every row
// carries its aria-posinset and aria-setsize among the rows.
//
// The caller keeps the model and builds the nodes; the list decides which are drawn and
// where. Rows are the direct children of `list`; a caller that reuses a node for an entry
// that reads the same keeps its focus and state across redraws.
import { el } from './dom.js';
import { rovingStep } from './roving_list.js';
import { flashRow } from './flash.js';
import { prefixOffsets, planWindow } from './list_window.js';

// Pixels drawn beyond the viewport on each side, so a key press or a short scroll finds its
// rows already there.
const MARGIN_PX = 800;

function spacer(height) {
  const node = el('div', { className: 'list-spacer', role: 'presentation', aria: { hidden: 'true' } });
  node.style.height = `${height}px`;
  return node;
}

// Puts the planned nodes into the list. Nodes already there stay where they are (a moved node
// would lose the focus); the rest are inserted around them.
function place(list, wanted) {
  const keep = new Set(wanted);
  for (const child of [...list.children]) if (!keep.has(child)) child.remove();
  wanted.forEach((node, i) => {
    const at = list.children[i];
    if (at !== node) list.insertBefore(node, at || null);
  });
}

// A store of measured heights: objects are held weakly, other keys by value.
function heightStore() {
  let weak = new WeakMap();
  let strong = new Map();
  return {
    get: (k) => (k !== null && typeof k === 'object' ? weak.get(k) : strong.get(k)),
    set: (k, v) => { if (k !== null && typeof k === 'object') weak.set(k, v); else strong.set(k, v); },
    clear: () => { weak = new WeakMap(); strong = new Map(); },
  };
}

// Options:
//   key(entry)        the row's key (a string), or null for an entry that is not a row (a head)
//   node(entry)       the entry's element
//   estimate(entry)   its height in pixels until it has been drawn and measured
//   heightKey(entry)  what its measured height is remembered by (default: the entry)
//   paint(node, entry) after each draw of a drawn row, for state the row shows (selection)
//   tail()            an element drawn after the last entry (a cap note), or null
//   onKey(event, key, node)  any other key pressed in a row
export function createVirtualList(list, options) {
  const { key, node, estimate, heightKey = (e) => e, paint = null, tail = () => null, onKey = null } = options;
  let entries = [];
  let rowIndex = new Map();  // key -> index in entries
  let rowOrder = [];         // indices of the rows, in order
  let offsets = [0];
  let heights = [];
  const measured = heightStore();
  let tabStop = null;
  let focused = null;
  let drawn = null;
  let frame = 0;
  let fillPending = false;
  let revealing = null;  // the key of a row just revealed, kept centred until the fill has drawn
  const keyOfNode = new WeakMap();

  const entryHeight = (entry) => measured.get(heightKey(entry)) || estimate(entry);

  function layout() {
    heights = entries.map(entryHeight);
    offsets = prefixOffsets(heights);
  }

  function rowPosition(index) {
    let lo = 0;
    let hi = rowOrder.length - 1;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (rowOrder[mid] < index) lo = mid + 1; else hi = mid;
    }
    return lo;
  }

  // The height rows are seen through. A list that grows with its rows up to a max-height
  // is short until it is drawn, so its cap is the view it will have.
  function viewportHeight() {
    const cap = parseFloat(getComputedStyle(list).maxHeight) || 0;
    return Math.max(list.clientHeight, cap) || 800;
  }

  function draw(force = true, margin = MARGIN_PX) {
    const viewport = viewportHeight();
    const pinned = [];
    for (const k of [tabStop, focused]) if (k !== null && rowIndex.has(k)) pinned.push(rowIndex.get(k));
    const plan = planWindow({ offsets, scrollTop: list.scrollTop, viewport, margin, pinned });
    const same = drawn && drawn.length === plan.indices.length && drawn.every((v, i) => v === plan.indices[i]);
    if (same && !force) return;
    const nodes = [];
    plan.indices.forEach((index, i) => {
      nodes.push(spacer(plan.gaps[i]));
      const entry = entries[index];
      const n = node(entry);
      const k = key(entry);
      if (k !== null) keyOfNode.set(n, k);
      nodes.push(n);
    });
    nodes.push(spacer(plan.gaps[plan.gaps.length - 1]));
    const after = tail();
    if (after) nodes.push(after);
    place(list, nodes);
    plan.indices.forEach((index, i) => {
      const entry = entries[index];
      const k = key(entry);
      if (k === null) return;
      const n = nodes[2 * i + 1];
      n.tabIndex = k === tabStop ? 0 : -1;
      n.setAttribute('aria-posinset', String(rowPosition(index) + 1));
      n.setAttribute('aria-setsize', String(rowOrder.length));
      if (paint) paint(n, entry);
    });
    drawn = plan.indices;
    measure(plan, nodes);
  }

  // Learns the drawn entries' real heights. When they differ from what was assumed, the
  // spacers and offsets follow, and the scroll position keeps the entry at the top in place.
  function measure(plan, nodes) {
    if (plan.indices.length === 0 || list.clientHeight === 0) return;
    const tops = nodes.map((n) => n.getBoundingClientRect().top);
    let changed = false;
    plan.indices.forEach((index, i) => {
      const height = tops[2 * i + 2] - tops[2 * i + 1];
      if (!(height > 0) || Math.abs(height - heights[index]) < 0.5) return;
      measured.set(heightKey(entries[index]), height);
      changed = true;
    });
    if (!changed) return;
    const anchor = plan.indices.find((i) => offsets[i + 1] > list.scrollTop);
    const shift = anchor === undefined ? 0 : list.scrollTop - offsets[anchor];
    layout();
    let cursor = 0;
    plan.indices.forEach((index, i) => {
      nodes[2 * i].style.height = `${offsets[index] - offsets[cursor]}px`;
      cursor = index + 1;
    });
    nodes[2 * plan.indices.length].style.height = `${offsets[offsets.length - 1] - offsets[cursor]}px`;
    if (anchor !== undefined) {
      const want = offsets[anchor] + shift;
      if (Math.abs(list.scrollTop - want) >= 1) list.scrollTop = want;
    }
  }

  function scheduleDraw() {
    if (frame) return;
    frame = requestAnimationFrame(() => {
      frame = 0;
      draw(false);
    });
  }

  // A new list paints the entries in view first; those in the margin follow once that frame
  // is on screen.
  function drawViewFirst() {
    draw(true, 0);
    if (fillPending) return;
    fillPending = true;
    requestAnimationFrame(() => setTimeout(() => {
      fillPending = false;
      draw(false);
      // The rows drawn now were measured and may have moved the row just revealed.
      if (revealing !== null) centre(revealing);
      revealing = null;
    }, 0));
  }

  // Scrolls the list at once so the row of `k` stands in its middle (or as near as the list's
  // ends allow), drawing and measuring on the way. Returns its node, or null.
  function centre(k) {
    const index = rowIndex.get(k);
    if (index === undefined) return null;
    // Twice: the first draw measures the rows around it, which can move it.
    for (let pass = 0; pass < 2; pass += 1) {
      const want = Math.max(0, offsets[index] - Math.max(0, list.clientHeight - heights[index]) / 2);
      if (Math.abs(list.scrollTop - want) >= 1) list.scrollTop = want;
      draw();
    }
    const n = node(entries[index]);
    return n.isConnected ? n : null;
  }

  // Moves the tab stop to the row at entry `index` and focuses it, scrolling it into view
  // first when it is not drawn.
  function focusEntry(index) {
    if (index === undefined) return;
    tabStop = key(entries[index]);
    const top = offsets[index];
    const bottom = offsets[index + 1];
    if (top < list.scrollTop) list.scrollTop = top;
    else if (bottom > list.scrollTop + list.clientHeight) list.scrollTop = Math.max(0, bottom - list.clientHeight);
    draw();
    const n = node(entries[index]);
    if (n.isConnected) n.focus();
  }

  function rowNodeOf(target) {
    let n = target instanceof Element ? target : null;
    while (n && n.parentElement !== list) n = n.parentElement;
    return n && keyOfNode.has(n) ? n : null;
  }

  list.addEventListener('keydown', (event) => {
    const row = rowNodeOf(event.target);
    if (!row) return;
    // A field or a radio set inside a row keeps its own arrow keys.
    if (event.target !== row && event.target.matches('input:not([type="checkbox"]), select, textarea')) return;
    const k = keyOfNode.get(row);
    const index = rowIndex.get(k);
    if (index === undefined) return;
    const to = rovingStep(event.key, rowPosition(index), rowOrder.length);
    if (to >= 0) {
      event.preventDefault();
      focusEntry(rowOrder[to]);
      return;
    }
    if (onKey) onKey(event, k, row);
  });
  list.addEventListener('click', (event) => {
    const row = rowNodeOf(event.target);
    if (!row || !(event.target instanceof Element)) return;
    if (event.target.closest('button, a, input, select, textarea, label')) return;
    focusEntry(rowIndex.get(keyOfNode.get(row)));
  });
  list.addEventListener('scroll', scheduleDraw, { passive: true });
  list.addEventListener('focusin', (event) => {
    const row = rowNodeOf(event.target);
    focused = row ? keyOfNode.get(row) : null;
  });
  // A new width rewraps the rows: the measured heights no longer hold.
  let width = 0;
  if (typeof ResizeObserver === 'function') {
    new ResizeObserver(() => {
      if (list.clientWidth === width) { scheduleDraw(); return; }
      width = list.clientWidth;
      measured.clear();
      layout();
      drawn = null;
      scheduleDraw();
    }).observe(list);
  }

  return {
    // A new model: the tab stop stays on its row while that row is still listed.
    setEntries(next) {
      entries = next;
      rowIndex = new Map();
      rowOrder = [];
      entries.forEach((entry, i) => {
        const k = key(entry);
        if (k === null) return;
        rowIndex.set(k, i);
        rowOrder.push(i);
      });
      if (!rowIndex.has(tabStop)) tabStop = rowOrder.length > 0 ? key(entries[rowOrder[0]]) : null;
      drawn = null;
      layout();
      drawViewFirst();
    },
    // Draws again what is in view (the rows' state changed).
    redraw() { draw(); },
    has(k) { return rowIndex.has(k); },
    keyOf(n) { return keyOfNode.get(n); },
    entryOf(k) { const i = rowIndex.get(k); return i === undefined ? undefined : entries[i]; },
    rowCount() { return rowOrder.length; },
    focus(k) { focusEntry(rowIndex.get(k)); },
    // Brings the row into view, centred, focused and flashed; false when it is not listed.
    // The list scrolls at once, not smoothly: a smooth scroll is cut short wherever the rows
    // drawn after it change the list's height (WebKitGTK left the row under the toolbar).
    reveal(k) {
      if (!rowIndex.has(k)) return false;
      tabStop = k;
      const n = centre(k);
      if (!n) return false;
      if (fillPending) revealing = k;
      n.focus({ preventScroll: true });
      flashRow(n);
      return true;
    },
  };
}
