// The one tab-list helper, for the rail, the editor's tabs, the New menu and Settings: one
// tab stop per list (the selected tab), the arrow keys move along the list and wrap, Home
// and End go to its ends. A list that follows focus selects the tab the keys move to.

const NEXT = new Set(['ArrowDown', 'ArrowRight']);
const PREVIOUS = new Set(['ArrowUp', 'ArrowLeft']);

// The index the key moves to from `at` in a list of `count` tabs, or -1 for a key that is
// not a tab-list key.
export function tabStep(key, at, count) {
  if (count <= 0) return -1;
  if (NEXT.has(key)) return (at + 1) % count;
  if (PREVIOUS.has(key)) return (at - 1 + count) % count;
  if (key === 'Home') return 0;
  if (key === 'End') return count - 1;
  return -1;
}

// tabs: the tab elements, or a function giving them. onSelect(tab) runs on a click, and on a
// key when `followFocus` is set.
export function wireTabList(tabs, { onSelect, followFocus = false }) {
  const all = () => (typeof tabs === 'function' ? tabs() : [...tabs]);
  for (const tab of all()) {
    tab.addEventListener('click', () => onSelect(tab));
    tab.addEventListener('keydown', (event) => {
      const list = all();
      const to = tabStep(event.key, list.indexOf(tab), list.length);
      if (to < 0) return;
      event.preventDefault();
      if (followFocus) onSelect(list[to]);
      list[to].focus();
    });
  }
}

// Marks `selected` (a tab, or null for none) with `className` and aria-selected; with
// `expanded`, aria-expanded too. The selected tab becomes the list's one tab stop; with
// nothing selected the tab stops stay where they are.
export function markSelected(tabs, selected, { className = 'is-active', expanded = false } = {}) {
  for (const tab of tabs) {
    const on = tab === selected;
    tab.classList.toggle(className, on);
    tab.setAttribute('aria-selected', on ? 'true' : 'false');
    if (expanded) tab.setAttribute('aria-expanded', on ? 'true' : 'false');
    if (selected) tab.tabIndex = on ? 0 : -1;
  }
}
