// A queue taken in one go per frame: whatever arrives between two frames is handed over
// together, so news that comes by the thousand costs one paint per frame, not one per item,
// and the window keeps answering the keyboard and the mouse in between. A page the user cannot
// see gets no frames; a timer takes the queue then, so what it counts stays current.
const HIDDEN_TAKE_MS = 250;

// take(items): what arrived since the last take, oldest first; never called with none.
export function frameQueue(take) {
  let items = [];
  let frame = 0;
  let timer = 0;
  function flush() {
    if (frame) cancelAnimationFrame(frame);
    if (timer) clearTimeout(timer);
    frame = 0;
    timer = 0;
    const batch = items;
    items = [];
    if (batch.length > 0) take(batch);
  }
  return {
    push(item) {
      items.push(item);
      if (frame || timer) return;
      frame = requestAnimationFrame(flush);
      timer = setTimeout(flush, HIDDEN_TAKE_MS);
    },
    // Drops what waits untaken (its news is void, as after Clear).
    clear() { items = []; },
    get waiting() { return items.length; },
  };
}
