// The repair and repath dialog's decisions, apart from its DOM: which journal batches it
// offers, the texts it writes, and which plan it shows. A plan is asked for by "Generate";
// only the reply to the newest "Generate" is shown, and Save writes the text of that plan.
import { requestGate } from '../../kit/requests.js';
import { countText, groupDigits } from '../../kit/format.js';

export const REPATH_MODES = [
  { value: 'repair', label: 'Broken paths — resolve to a same-named file in this folder' },
  { value: 'normalize', label: 'Cloud paths → relative (OneDrive / SharePoint / ACC)' },
  { value: 'batch', label: 'After a rename / move batch…' },
];

export const NO_BATCH_LABEL = 'No applied rename/move batches yet';

// The components of an absolute path of this machine, "." and repeated "/" dropped and each
// ".." taking the one before it; null for a relative path or one that climbs above "/".
function pathComponents(path) {
  const text = String(path ?? '');
  if (!text.startsWith('/')) return null;
  const out = [];
  for (const part of text.split('/')) {
    if (part === '' || part === '.') continue;
    if (part === '..') {
      if (out.length === 0) return null;
      out.pop();
    } else {
      out.push(part);
    }
  }
  return out;
}

// Whether `root` is `folder` or lies inside it, component by component: "/a/bc" is not
// inside "/a/b", and letter case counts.
export function isAtOrBelow(root, folder) {
  const r = pathComponents(root);
  const f = pathComponents(folder);
  if (!r || !f || r.length < f.length) return false;
  return f.every((part, i) => part === r[i]);
}

// The batches a repath can follow: applied rename or reorganisation batches recorded for
// the folder or a folder inside it (a rename batch is rooted at the folder of its first
// file). Archive batches and undone or partial ones are never offered. Order is kept.
export function offeredBatches(batches, folder) {
  if (!Array.isArray(batches)) return [];
  return batches.filter((b) => b && b.status === 'applied' && (b.kind === 'rename' || b.kind === 'reorg')
    && isAtOrBelow(b.root, folder));
}

// "#12 · rename · 3 files · {created}"
export function batchLabel(batch, created) {
  const word = batch.kind === 'reorg' ? 'move' : 'rename';
  return `#${batch.id} · ${word} · ${countText(batch.count, 'file', 'files')} · ${created}`;
}

// The chosen batch entry as an id, or null for the empty entry (or anything else that is
// not a base-10 whole number).
export function parseBatchId(value) {
  const text = String(value ?? '').trim();
  if (!/^-?\d+$/.test(text)) return null;
  const id = Number.parseInt(text, 10);
  return Number.isSafeInteger(id) ? id : null;
}

// One sentence: what the plan fixes, then what it could not cover. "3 reference paths to fix
// across 2 drawings — 1 couldn’t be resolved automatically; 4 DWG hosts skipped (no LibreDWG)."
export function repathHeadline(result) {
  const r = result || {};
  const hosts = Number(r.hosts_affected) || 0;
  const total = Number(r.repaths_total) || 0;
  const notes = [];
  const unresolved = Number(r.unresolved) || 0;
  const skipped = Number(r.dwg_hosts_skipped) || 0;
  if (unresolved !== 0) notes.push(`${groupDigits(unresolved)} couldn’t be resolved automatically`);
  if (skipped !== 0) notes.push(`${countText(skipped, 'DWG host', 'DWG hosts')} skipped (no LibreDWG)`);
  if (hosts > 0) {
    const head = `${countText(total, 'reference path', 'reference paths')} to fix across ${countText(hosts, 'drawing', 'drawings')}`;
    return notes.length > 0 ? `${head} — ${notes.join('; ')}.` : `${head}.`;
  }
  const head = 'Nothing to repath — no affected references found';
  return notes.length > 0 ? `${head}; ${notes.join('; ')}.` : `${head}.`;
}

export const UNRESOLVED_TAG = 'couldn’t be resolved automatically';

// The plan's drawings, each { host_path, host_name, entries, unresolved }: the drawings with
// new paths in the plan's order, each with the references of it left unresolved, then the
// drawings with only unresolved references, in the order the plan names them.
export function planHosts(plan) {
  const hosts = new Map();
  for (const host of Array.isArray(plan?.per_host) ? plan.per_host : []) {
    const key = host.host_path || host.host_name;
    hosts.set(key, { host_path: host.host_path || '', host_name: host.host_name, entries: host.entries || [], unresolved: [] });
  }
  for (const ref of Array.isArray(plan?.unresolved_references) ? plan.unresolved_references : []) {
    const key = ref.host_path || ref.host_name;
    if (!hosts.has(key)) hosts.set(key, { host_path: ref.host_path || '', host_name: ref.host_name, entries: [], unresolved: [] });
    hosts.get(key).unresolved.push(ref);
  }
  return [...hosts.values()];
}

// "2 paths", "2 paths · 1 unresolved", "1 unresolved".
export function hostPathCount(host) {
  const n = Array.isArray(host?.entries) ? host.entries.length : 0;
  const u = Array.isArray(host?.unresolved) ? host.unresolved.length : 0;
  if (u === 0) return countText(n, 'path', 'paths');
  const left = `${groupDigits(u)} unresolved`;
  return n === 0 ? left : `${countText(n, 'path', 'paths')} · ${left}`;
}

export const DIALECTS = {
  scr: { key: 'script_text', name: '.scr script', title: 'Save AutoCAD repath script', defaultPath: 'dravolint-repath.scr',
    filter: { name: 'AutoCAD script', extensions: ['scr'] } },
  lsp: { key: 'lisp_text', name: 'AutoLISP', title: 'Save AutoLISP repath script', defaultPath: 'dravolint-repath.lsp',
    filter: { name: 'AutoLISP', extensions: ['lsp'] } },
};

// The plan shown and the dialect viewed. `start` drops the shown plan and any reply on its
// way, and the view goes back to .scr. `generate(request)` starts so and asks for a new plan:
// its reply is taken only while it answers the newest "Generate" (see the kit gate's `ask`,
// whose answer it hands back); a reply to an older one changes nothing.
export function createRepathState() {
  const gate = requestGate();
  const state = {
    lastRepath: null,
    xrRpDialect: 'scr',
    start() {
      state.lastRepath = null;
      state.xrRpDialect = 'scr';
      gate.cancel();
    },
    async generate(request) {
      state.start();
      const reply = await gate.ask(request);
      if (reply && 'value' in reply) state.lastRepath = reply.value || null;
      return reply;
    },
    setDialect(dialect) { if (dialect in DIALECTS) state.xrRpDialect = dialect; },
    // The text of the shown plan in `dialect` (default: the one viewed); '' without a plan.
    text(dialect = state.xrRpDialect) {
      const key = (DIALECTS[dialect] || DIALECTS.scr).key;
      const plan = state.lastRepath;
      return plan && typeof plan[key] === 'string' ? plan[key] : '';
    },
    canSave() { return !!state.lastRepath && (Number(state.lastRepath.hosts_affected) || 0) > 0; },
  };
  return state;
}
