// The row flash: a short ring that shows which row a jump landed on. A flash still running
// starts again, so a second jump to the same row is seen too.
export const FLASH_MS = 1700;

const timers = new WeakMap();

export function flashRow(node, className = 'row-flash') {
  if (!node) return;
  node.classList.remove(className);
  void node.offsetWidth;  // restarts the animation
  node.classList.add(className);
  clearTimeout(timers.get(node));
  timers.set(node, setTimeout(() => node.classList.remove(className), FLASH_MS));
}
