// The proposals of one scan reply sorted into buckets: by file type (the type filter and its
// counts) and by folder label (grouping), each worked out once and kept while the reply is
// shown. A type filter or grouping change on a 100,000-file scan then costs the rows drawn,
// not another pass over every file. Only what never changes for a proposal is bucketed, its
// current name and its path; status, names and selection are read from the proposal itself
// whenever the list is drawn. No DOM here.
import { fileExt, folderLabel, separatorOf } from './logic.js';

// The type filter's value for a name: its extension with the leading dot (".dwg"), or ""
// for names without one. The dot keeps a file type literally called "all" apart from "all".
export function typeKey(name) {
  const ext = fileExt(name);
  return ext === '' ? '' : `.${ext}`;
}

// The extensions, as written, that sortTypes remembers: enough for the usual scan's spellings.
const MAX_TAILS = 16;

export class ProposalBuckets {
  constructor(proposals, root) {
    this.proposals = proposals;
    this.root = root;
    this.typeOf = null;       // per proposal: its type's id
    this.types = null;        // type key by id, in order of first appearance
    this.byType = new Map();  // type key -> the proposals of that type, in order
    this.groupOf = null;      // per proposal: its group's place in label order
    this.labels = null;       // the group labels in plain character order
    this.grouped = new Map(); // filter -> [{ label, members }]
  }

  // Whether these buckets were made from exactly this list and root.
  holds(proposals, root) { return this.proposals === proposals && this.root === root; }

  sortTypes() {
    if (this.typeOf) return;
    const typeOf = new Int32Array(this.proposals.length);
    const ids = new Map();  // type key -> id
    // A scan holds few spellings of few extensions: a name ending in the extension of a name
    // seen before, as written, is of that name's type, and no text is cut or lower-cased for
    // it. The tail is the name from its last dot; it stands for the type only when it holds
    // more than the dot and the dot is not the name's first character, and a name is taken by
    // it only when longer, so its own last dot is that tail's.
    const tails = [];    // the extensions seen, as written, newest first
    const tailIds = [];  // the type of each
    const { proposals } = this;
    for (let i = 0; i < proposals.length; i += 1) {
      const name = String(proposals[i].old_name || '');
      let id = -1;
      for (let t = 0; t < tails.length; t += 1) {
        const tail = tails[t];
        if (name.length > tail.length && name.endsWith(tail)) { id = tailIds[t]; break; }
      }
      if (id < 0) {
        const key = typeKey(name);
        id = ids.get(key);
        if (id === undefined) { id = ids.size; ids.set(key, id); }
        if (key !== '' && tails.length < MAX_TAILS) {
          tails.unshift(name.slice(name.lastIndexOf('.')));
          tailIds.unshift(id);
        }
      }
      typeOf[i] = id;
    }
    this.typeOf = typeOf;
    this.types = [...ids.keys()];
  }

  // How many proposals have each extension: Map of the extension (lower case, no dot; ""
  // for none) to its count, in order of first appearance.
  typeCounts() {
    this.sortTypes();
    const counts = new Array(this.types.length).fill(0);
    for (let i = 0; i < this.typeOf.length; i += 1) counts[this.typeOf[i]] += 1;
    const byExt = new Map();
    this.types.forEach((key, id) => byExt.set(key === '' ? '' : key.slice(1), counts[id]));
    return byExt;
  }

  // The proposals the filter lets through ("all", or a type key), in the reply's order.
  visible(filter) {
    if (filter === 'all') return this.proposals;
    let members = this.byType.get(filter);
    if (!members) {
      this.sortTypes();
      const id = this.types.indexOf(filter);
      members = id < 0 ? [] : this.proposals.filter((p, i) => this.typeOf[i] === id);
      this.byType.set(filter, members);
    }
    return members;
  }

  sortFolders() {
    if (this.groupOf) return;
    const groupOf = new Int32Array(this.proposals.length);
    const ids = new Map();       // label -> id, in order of first appearance
    const byFolder = new Map();  // folder text -> id: a label is worked out once per folder
    // The walk lists a folder's files together, so most paths share the previous one's
    // folder: checked by its text, which spares looking it up.
    let lastFolder = null;
    let lastId = -1;
    this.proposals.forEach((p, i) => {
      const path = String(p.path || '');
      const cut = path.lastIndexOf(separatorOf(path));
      if (lastFolder !== null && cut === lastFolder.length && path.startsWith(lastFolder)) {
        groupOf[i] = lastId;
        return;
      }
      const folder = cut >= 0 ? path.slice(0, cut) : '';
      let id = byFolder.get(folder);
      if (id === undefined) {
        const label = folderLabel(folder, this.root);
        id = ids.get(label);
        if (id === undefined) { id = ids.size; ids.set(label, id); }
        byFolder.set(folder, id);
      }
      groupOf[i] = id;
      lastFolder = folder;
      lastId = id;
    });
    const labels = [...ids.keys()].sort((x, y) => (x < y ? -1 : x > y ? 1 : 0));
    const rank = new Int32Array(labels.length);
    labels.forEach((label, k) => { rank[ids.get(label)] = k; });
    for (let i = 0; i < groupOf.length; i += 1) groupOf[i] = rank[groupOf[i]];
    this.groupOf = groupOf;
    this.labels = labels;
  }

  // The visible proposals grouped by folder label: the groups in plain character order of
  // their labels, each with its members in the reply's order. Groups with no visible member
  // are left out.
  groups(filter) {
    const known = this.grouped.get(filter);
    if (known) return known;
    this.sortFolders();
    let only = -1;
    if (filter !== 'all') {
      this.sortTypes();
      only = this.types.indexOf(filter);
      if (only < 0) { this.grouped.set(filter, []); return []; }
    }
    const buckets = new Array(this.labels.length);
    const { proposals, groupOf, typeOf } = this;
    for (let i = 0; i < proposals.length; i += 1) {
      if (only >= 0 && typeOf[i] !== only) continue;
      const g = groupOf[i];
      if (buckets[g]) buckets[g].push(proposals[i]); else buckets[g] = [proposals[i]];
    }
    const groups = [];
    this.labels.forEach((label, g) => { if (buckets[g]) groups.push({ label, members: buckets[g] }); });
    this.grouped.set(filter, groups);
    return groups;
  }
}

// The list's items within `cap`: flat, every fix row then every review row; grouped, each
// group's head (label and count) then its fix rows then its review rows. `count` is how many
// proposals the filter lets through, drawn or not.
export function listEntries(buckets, { filter, grouped, cap }) {
  const visible = buckets.visible(filter);
  const entries = [];
  if (!grouped) {
    for (const p of visible) { if (entries.length >= cap) break; if (p.status === 'fix') entries.push({ kind: 'row', p }); }
    for (const p of visible) { if (entries.length >= cap) break; if (p.status !== 'fix') entries.push({ kind: 'row', p }); }
    return { entries, count: visible.length };
  }
  outer: for (const { label, members } of buckets.groups(filter)) {
    if (entries.length >= cap) break;
    entries.push({ kind: 'head', label, count: members.length });
    for (const p of members) { if (p.status !== 'fix') continue; if (entries.length >= cap) break outer; entries.push({ kind: 'row', p }); }
    for (const p of members) { if (p.status === 'fix') continue; if (entries.length >= cap) break outer; entries.push({ kind: 'row', p }); }
  }
  return { entries, count: visible.length };
}
