// A small stand-in for the core's audit commands over a real temporary folder, for page
// tests: names whose stem is all upper case comply, "review" in a name needs review, any
// other name is proposed in upper case. Renames never replace a file, and each skip is
// worded as the core words it, so the page's matching of skip messages is exercised.
import { readdirSync, statSync, renameSync, existsSync, lstatSync, linkSync, unlinkSync } from 'node:fs';
import path from 'node:path';

function walk(root) {
  const files = [];
  const pending = [root];
  while (pending.length) {
    const folder = pending.pop();
    for (const entry of readdirSync(folder, { withFileTypes: true })) {
      const full = path.join(folder, entry.name);
      if (entry.isDirectory()) pending.push(full);
      else if (entry.isFile()) files.push(full);
    }
  }
  return files;
}

function verdict(name) {
  const dot = name.lastIndexOf('.');
  const stem = dot > 0 ? name.slice(0, dot) : name;
  const ext = dot > 0 ? name.slice(dot) : '';
  if (/review/i.test(stem)) return { status: 'review', reason: 'no project code could be found' };
  if (stem === stem.toUpperCase()) return { status: 'compliant' };
  return { status: 'fix', new_name: stem.toUpperCase() + ext.toLowerCase(), reason: 'letter case: the standard asks for upper case' };
}

function sameFile(a, b) {
  const x = lstatSync(a);
  const y = lstatSync(b);
  return x.dev === y.dev && x.ino === y.ino;
}

function renameNoReplace(from, to) {
  linkSync(from, to);
  unlinkSync(from);
}

export function fakeCore({ emit } = {}) {
  const batches = [];
  const core = {
    batches,
    async scan_folder({ path: root }) {
      if (!existsSync(root)) throw `Folder not found: ${root}`;
      if (!statSync(root).isDirectory()) throw `Not a folder: ${root}`;
      const files = walk(root);
      if (emit) await emit('scan:progress', { phase: 'discovering', done: files.length, total: 0 });
      if (emit) await emit('scan:progress', { phase: 'checking', done: Math.floor(files.length / 2), total: files.length });
      const proposals = [];
      let compliant = 0;
      for (const file of files) {
        const name = path.basename(file);
        const v = verdict(name);
        if (v.status === 'compliant') compliant += 1;
        else proposals.push({ old_name: name, new_name: v.new_name || '', path: file, status: v.status, reason: v.reason });
      }
      return { root, total: files.length, compliant, proposals, unreadable: 0 };
    },
    evaluate_name({ name }) {
      const v = verdict(name);
      return { status: v.status, new_name: v.new_name || name, reason: v.reason || '' };
    },
    apply_renames({ items }) {
      const messages = [];
      const notDone = [];
      const rows = [];
      let refused = 0;
      const taken = new Set();
      for (const { old_path: oldPath, new_name: newName } of items) {
        if (newName === '' || /[\\/:]/.test(newName) || newName === '.' || newName === '..') {
          messages.push(`skipped (invalid name): ${newName}`); notDone.push({ old_path: oldPath, reason: 'invalid name' }); refused += 1; continue;
        }
        if (!existsSync(oldPath)) { messages.push(`skipped (missing): ${oldPath}`); notDone.push({ old_path: oldPath, reason: 'missing' }); refused += 1; continue; }
        const target = path.join(path.dirname(oldPath), newName);
        // The target is the source itself only by identity, never by comparing lower-cased text.
        const caseOnly = existsSync(target) && sameFile(target, oldPath);
        if (taken.has(target.toLowerCase()) || (!caseOnly && existsSync(target))) {
          messages.push(`skipped (name collision): ${newName}`); notDone.push({ old_path: oldPath, reason: 'name taken' }); refused += 1; continue;
        }
        taken.add(target.toLowerCase());
        rows.push({ old_path: oldPath, new_path: target, status: 'pending' });
      }
      if (rows.length === 0) return { batch_id: 0, applied: 0, skipped: refused, messages, not_done: notDone };
      let applied = 0;
      let failed = 0;
      for (const row of rows) {
        try {
          if (existsSync(row.new_path) && sameFile(row.new_path, row.old_path)) renameSync(row.old_path, row.new_path);
          else renameNoReplace(row.old_path, row.new_path);
          row.status = 'done';
          applied += 1;
        } catch (e) {
          row.status = 'failed';
          failed += 1;
          messages.push(`failed: ${row.old_path} (${e.code})`);
          notDone.push({ old_path: row.old_path, reason: ['EACCES', 'EPERM', 'EROFS'].includes(e.code) ? 'read-only' : 'failed' });
        }
      }
      batches.push({ id: batches.length + 1, rows });
      return { batch_id: batches.length, applied, skipped: refused + failed, messages, not_done: notDone };
    },
    // The journal as History reads it: newest first; a batch with a file still renamed can be
    // undone, and its preview lists those files.
    list_batches() {
      return [...batches].reverse().map((b) => ({
        id: b.id, root: '', created_at: 0, kind: 'rename', count: b.rows.length,
        status: b.rows.some((r) => r.status === 'done') ? 'applied' : 'rolledback',
      }));
    },
    preview_undo({ id }) {
      const batch = batches.find((b) => b.id === id);
      if (!batch) throw `Change-log batch #${id} was not found.`;
      const rows = batch.rows.filter((r) => r.status === 'done').map((r) => ({ old_path: r.old_path, new_path: r.new_path }));
      return { rows, total: rows.length, truncated: false, cap: 500, restorable: rows.length };
    },
    rollback_batch({ id }) {
      const batch = batches.find((b) => b.id === id);
      if (!batch) throw `Change-log batch #${id} was not found.`;
      let applied = 0;
      let skipped = 0;
      const messages = [];
      // Each file left where the batch put it, by the path it would go back to, and why.
      const notDone = [];
      for (const row of [...batch.rows].reverse()) {
        if (row.status !== 'done') continue;
        try {
          lstatSync(row.new_path);
          renameNoReplace(row.new_path, row.old_path);
          row.status = 'rolledback';
          applied += 1;
        } catch {
          skipped += 1;
          messages.push(`undo skipped (unexpected state): ${row.new_path}`);
          notDone.push({ old_path: row.old_path, reason: existsSync(row.old_path) ? 'name taken' : 'failed', later_batch: 0 });
        }
      }
      return { batch_id: id, applied, skipped, messages, not_done: notDone };
    },
  };
  return core;
}

export function listTree(root) {
  return walk(root).map((f) => path.relative(root, f)).sort();
}
