// What a user waits for on a large folder, measured inside the page the same way in every
// engine (Chromium through the e2e bridge, WebKitGTK inside the real program), so the
// figures can be read side by side. Each function runs in the page; pass it to the driver's
// evaluate. Times are in milliseconds and include the frame that paints the change.
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';

// A tree of `count` CAD names in 100 folders: about a third compliant, most of the rest
// fixable, some for review; three file types so the type filter has a choice.
export function makeCadTree(root, count) {
  const types = ['.dwg', '.dxf', '.pdf'];
  for (let f = 0; f < 100; f += 1) mkdirSync(path.join(root, `job-${f}`), { recursive: true });
  for (let i = 0; i < count; i += 1) {
    const ext = types[i % 3];
    let name;
    if (i % 17 === 0) name = `${'_'.repeat(1 + Math.floor(i / 1700))}${ext}`;  // unique in its folder
    else if (i % 3 === 0) name = `plan-${i}${ext}`;
    else name = `Level ${i} Plan${ext}`;
    writeFileSync(path.join(root, `job-${i % 100}`, name), '');
  }
}

// Armed before the scan starts: notes the click that starts it, the last progress event
// (the core's reply follows it) and the first frame with list rows in it. On the way it notes
// where the time between them goes: the reply's arrival and its text (the e2e bridge's fetch),
// its parse (a JSON.parse of a long text, or the desktop shell's handing over of a large
// result, which the engine parses), the page's marks as it takes the reply in (setup.js), the
// frame's callback and the end of that frame.
export function armPaintProbe() {
  const probe = { clicked: 0, lastEvent: 0, painted: 0, frameDone: 0, at: {} };
  window.__paintProbe = probe;
  const note = (name) => { probe.at[name] = performance.now(); };
  document.addEventListener('click', () => { probe.clicked = performance.now(); }, { capture: true, once: true });
  window.__DRAVOLINT__.listen('scan:progress', () => { probe.lastEvent = performance.now(); });
  const fetched = window.fetch;
  window.fetch = async (...args) => {
    const response = await fetched(...args);
    if (!String(args[0]).includes('/invoke/scan_folder')) return response;
    note('replyHead');
    const text = response.text.bind(response);
    response.text = async () => { const body = await text(); note('replyText'); return body; };
    return response;
  };
  const parse = JSON.parse;
  JSON.parse = (text, ...rest) => {
    if (typeof text !== 'string' || text.length < 1000000) return parse(text, ...rest);
    note('parseStart');
    const value = parse(text, ...rest);
    note('parseEnd');
    return value;
  };
  const list = document.getElementById('list');
  const seen = new MutationObserver(() => {
    if (probe.painted || !list.querySelector('.row')) return;
    seen.disconnect();
    requestAnimationFrame(() => {
      probe.painted = performance.now();
      setTimeout(() => { probe.frameDone = performance.now(); }, 0);
    });
  });
  seen.observe(list, { childList: true, subtree: true });
  return true;
}

export function paintProbeResult() {
  const p = window.__paintProbe;
  if (!p || !p.painted || !p.frameDone) return null;
  const marks = {};
  for (const name of ['bridge-held-result', 'audit-scan-reply', 'audit-marks', 'audit-counts', 'audit-list', 'audit-done']) {
    const entry = performance.getEntriesByName(name).pop();
    if (entry && entry.startTime >= p.lastEvent) marks[name] = entry.startTime;
  }
  // Each step from the last progress event, in the order they happen; a step the engine
  // does not pass (no fetch in the desktop shell) is left out.
  const steps = [['replyHead', p.at.replyHead], ['replyText', p.at.replyText], ['parseStart', p.at.parseStart],
    ['parseEnd', p.at.parseEnd], ['heldResult', marks['bridge-held-result']], ['pageTakes', marks['audit-scan-reply']],
    ['marks', marks['audit-marks']], ['counts', marks['audit-counts']], ['list', marks['audit-list']],
    ['selection', marks['audit-done']], ['frame', p.painted], ['frameDone', p.frameDone]];
  const segments = [];
  let from = p.lastEvent;
  for (const [name, at] of steps) {
    if (typeof at !== 'number') continue;
    segments.push([name, at - from]);
    from = at;
  }
  return { clickToPaint: p.painted - p.clicked, replyToPaint: p.painted - p.lastEvent, segments };
}

// For an answer that came in parts: from the first paint to the whole list painted (the page's
// "audit-all-in" mark), read once the scan's status says it is all in; null for an answer
// that came whole.
export function allInAfterPaint() {
  const p = window.__paintProbe;
  const entry = performance.getEntriesByName('audit-all-in').pop();
  return p && p.painted && entry && entry.startTime >= p.painted ? entry.startTime - p.painted : null;
}

export function formatSegments(engine, segments) {
  return `# ${engine}, last progress event to paint, step by step: `
    + segments.map(([name, ms]) => `${name} ${Math.round(ms)}`).join(', ') + ' (ms)';
}

// The three timers below measure time, which is what they test; each ends its measurement
// on an event, not after a fixed wait: requestAnimationFrame runs just before the frame that
// shows the change is painted, and the task queued from it (setTimeout 0) runs once that
// frame is done. Each function is sent to the page on its own, so the step is written out
// in each rather than shared.
export async function timeSelectAll() {
  const box = document.getElementById('select-all');
  const t = performance.now();
  box.click();
  box.click();
  await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
  return performance.now() - t;
}

export async function timeGroupByFolder() {
  const t = performance.now();
  document.getElementById('group-folder').click();
  await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
  return performance.now() - t;
}

export async function timeTypeFilter() {
  const select = document.getElementById('type-filter');
  const t = performance.now();
  select.value = select.options[1].value;
  select.dispatchEvent(new Event('change', { bubbles: true }));
  await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
  return performance.now() - t;
}

// The yardstick the list's paint is held to: a plain table of `rows` rows of the kind the
// list shows (old name, new name, folder, reason), from the text of its data as a reply brings
// it, parsed, built as table rows, put over the page and painted, then taken away. The same
// frame-end as the timers above. A test tool, never a part of the page.
export async function timePlainTable(rows = 2000) {
  const data = [];
  for (let i = 0; i < rows; i += 1) {
    data.push({ old_name: `Level ${i} Plan.dwg`, new_name: `P100-A-${String(i).padStart(5, '0')}.dwg`,
      path: `/srv/jobs/job-${i % 100}/Level ${i} Plan.dwg`, reason: 'Does not match the pattern' });
  }
  const text = JSON.stringify({ proposals: data });
  const t = performance.now();
  const parsed = JSON.parse(text).proposals;
  const box = document.createElement('div');
  box.style.cssText = 'position:fixed;inset:0;overflow:auto;background:#fff;z-index:2147483647';
  const table = document.createElement('table');
  const body = document.createElement('tbody');
  for (const p of parsed) {
    const tr = document.createElement('tr');
    for (const v of [p.old_name, p.new_name, p.path.slice(0, p.path.length - p.old_name.length), p.reason]) {
      const td = document.createElement('td');
      td.textContent = v;
      tr.appendChild(td);
    }
    body.appendChild(tr);
  }
  table.appendChild(body);
  box.appendChild(table);
  document.body.appendChild(box);
  await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
  const ms = performance.now() - t;
  box.remove();
  await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
  return ms;
}

export function formatFigures(engine, f) {
  const ms = (v) => `${Math.round(v)} ms`;
  return `# ${engine}, 100,000-file scan with the real core: click to list painted ${ms(f.total)}; `
    + `last progress event to first paint ${ms(f.replyToPaint)}; Select all off and on ${ms(f.selectAll)}; `
    + `group by folder ${ms(f.group)}; type filter ${ms(f.filter)}`
    + (typeof f.allIn === 'number' ? `; the whole list in and painted ${ms(f.allIn)} after the first paint` : '')
    + (f.plainTable ? `; a plain 2,000-row table painted ${ms(f.plainTable)} (last progress event to paint `
      + `${(f.replyToPaint / f.plainTable).toFixed(2)}x it)` : '');
}

// A share of `count` drawings in eight projects, each project with the same ten folders (some
// nested): three in five are DWG, the rest PDF and DXF, every name unique in its folder. The
// Reorganize preview of its root under "By file type" moves every file, so the "Now" tree
// holds each of them and the "After" tree folds them into three folders.
export const SHARE_PROJECTS = ['2401 Riverside Offices', '2402 Mill Lane Housing', '2403 Harbour Bridge', '2404 North School',
  '2405 Depot Yard', '2406 Library Annex', '2407 Clinic Fit-out', '2408 Station Square'];
const SHARE_FOLDERS = ['Drawings', 'Drawings/Old', 'Drawings/Architectural', 'Drawings/Structural', 'Xrefs', 'Issued/2024-03',
  'Issued/2024-06', 'Sketches', 'Details', 'Models'];
export function makeShareTree(root, count = 1706) {
  const types = ['.dwg', '.pdf', '.dwg', '.dxf', '.dwg'];
  for (let i = 0; i < count; i += 1) {
    const folder = path.join(root, SHARE_PROJECTS[i % 8], SHARE_FOLDERS[Math.floor(i / 8) % 10]);
    mkdirSync(folder, { recursive: true });
    writeFileSync(path.join(folder, `Level ${i} Plan${types[i % 5]}`), '');
  }
}

// Runs the Reorganize preview again ("Rescan") and times it inside the page, from the click to
// the frame after the trees are drawn: `plan` until the page takes in the core's answer (the
// mark paintPlan sets), `draw` from there to the painted trees.
export function timeReorgPreview() {
  const trees = document.getElementById('ro-trees');
  performance.clearMarks('reorg-plan-reply');
  return new Promise((done) => {
    const seen = new MutationObserver(() => {
      if (!trees.querySelector('.ro-tree')) return;
      seen.disconnect();
      requestAnimationFrame(() => setTimeout(() => {
        const end = performance.now();
        const reply = performance.getEntriesByName('reorg-plan-reply').pop();
        done({ plan: reply.startTime - start, draw: end - reply.startTime });
      }, 0));
    });
    seen.observe(trees, { childList: true });
    const start = performance.now();
    document.getElementById('ro-rescan').click();
  });
}

export function formatReorgFigures(engine, files, rounds) {
  const ms = (list) => list.map((v) => `${Math.round(v)}`).join(', ');
  const median = (list) => Math.round([...list].sort((a, b) => a - b)[Math.floor(list.length / 2)]);
  const plan = rounds.map((r) => r.plan);
  const draw = rounds.map((r) => r.draw);
  return `# ${engine}, Reorganize preview of a ${files.toLocaleString('en-US')}-file share of 8 projects: `
    + `core's plan ${ms(plan)} ms (median ${median(plan)}); trees drawn ${ms(draw)} ms (median ${median(draw)})`;
}
