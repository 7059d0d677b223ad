// The group cards: one per group in the page's virtual list (only the cards near the view are
// drawn, however many groups a folder has), the keeper radios, and "Not a duplicate" with
// its way back. Keepers live in the state, so undrawn groups archive as their suggested
// keepers say.
import { el, icon, setText } from '../../kit/dom.js';
import { formatBytes, formatTime, formatTimeAbs } from '../../kit/format.js';
import { invoke } from '../../core/bridge.js';
import { createVirtualList } from '../../kit/virtual_list.js';
import { state } from './state.js';
import { pickKeeperByPolicy, countLine, memberFolder, groupFolder } from './logic.js';


function memberFacts(m) {
  let text = `${formatBytes(m.size)} · edited ${formatTime(m.mtime)}`;
  if (Number(m.created)) text += ` · created ${formatTime(m.created)}`;
  return text;
}

// A folder as the cards write it: a folder icon and the path relative to the scanned folder,
// cut with an ellipsis when long; the tooltip holds the whole.
function folderNode(className, label, title = label) {
  return el('span', { className, title }, icon('folder', 'icon dup-folder-icon'), label);
}

function memberRow(gi, mi, m) {
  const kept = state.keepers[gi] === mi;
  const radio = el('input', {
    type: 'radio', checked: kept, aria: { label: `Keep ${m.name}` }, on: { change: () => setKeeper(gi, mi) },
  });
  radio.name = `dup-keep-${gi}`;  // one radio set per group
  return el('div', { className: `dup-member${kept ? ' is-kept' : ''}`, dataset: { member: String(mi) }, on: { click: () => setKeeper(gi, mi) } },
    radio,
    el('div', { className: 'dup-member-text' },
      el('span', { className: 'dup-where' },
        el('span', { className: 'dup-name', title: m.path }, m.name),
        folderNode('dup-folder', memberFolder(m, state.root))),
      el('span', { className: 'dup-facts', title: formatTimeAbs(m.mtime) }, memberFacts(m))),
    el('span', { className: 'dup-tag' }, kept ? 'keep' : 'would be flagged'));
}

function groupCard(gi) {
  const group = state.groups[gi];
  const high = group.tier === 'high';
  // A title reads composed, a letter with its marks as one: the core keys names so, and the
  // page never draws a letter apart from its accent whatever it is given.
  const key = group.key ? String(group.key).normalize('NFC') : '(blank name)';
  const where = groupFolder(group.members, state.root);
  return el('div', { className: `dup-card dup-${high ? 'high' : 'review'}`, role: 'listitem', dataset: { group: String(gi) }, aria: { label: `${key}, ${where.label}` } },
    el('div', { className: 'dup-card-head' },
      el('span', { className: 'dup-key' }, key),
      el('span', { className: 'dup-tier' }, high ? 'likely duplicate' : 'same name · review'),
      folderNode(where.all.length > 1 ? 'dup-card-folder is-count' : 'dup-card-folder', where.label, where.all.join('\n')),
      el('button', {
        type: 'button', className: 'btn ghost small dup-dismiss',
        title: 'These aren’t copies of one another — hide this group on future scans (reversible via “Show hidden”).',
        on: { click: () => dismissGroup(gi) },
      }, 'Not a duplicate')),
    group.members.map((m, mi) => memberRow(gi, mi, m)));
}

function cardFor(gi) {
  if (!state.cardNodes.has(gi)) state.cardNodes.set(gi, groupCard(gi));
  return state.cardNodes.get(gi);
}

// The cards of the groups shown now: every group, or only the likely duplicates.
export function drawCards() {
  if (state.groups.length === 0) return;
  setText(state.ui.count, countLine(state.groups, state.bytesOnly));
  const shown = [];
  state.groups.forEach((g, gi) => { if (!state.bytesOnly || g.tier === 'high') shown.push({ gi, members: g.members.length }); });
  state.cards.setEntries(shown);
}

// A new report or a new keeper policy: every card is built afresh when next drawn.
export function newCards() {
  state.cardNodes = new Map();
  state.keepers = state.groups.map((g) => pickKeeperByPolicy(g.members, state.policy));
  drawCards();
}

export function clearCards() {
  state.cardNodes = new Map();
  state.cards.setEntries([]);
  state.ui.list.replaceChildren();
}

function setKeeper(gi, mi) {
  state.keepers[gi] = mi;
  const card = state.cardNodes.get(gi);
  if (!card) return;
  for (const row of card.querySelectorAll('.dup-member')) {
    const kept = Number(row.dataset.member) === mi;
    row.classList.toggle('is-kept', kept);
    row.querySelector('input[type="radio"]').checked = kept;
    setText(row.querySelector('.dup-tag'), kept ? 'keep' : 'would be flagged');
  }
}

async function dismissGroup(gi) {
  const group = state.groups[gi];
  if (!group || group.members.length < 2) return;
  try {
    await invoke('dismiss_duplicate_group', { root: state.root, members: group.members.map((m) => m.path) });
  } catch (error) {
    state.cardHooks.failure(`Couldn’t hide that group: ${error}`);
    return;
  }
  state.cardHooks.rescan();
}

export async function restoreHidden() {
  try {
    await invoke('restore_dismissed_duplicates', { root: state.root });
  } catch (error) {
    state.cardHooks.failure(`Couldn’t restore hidden groups: ${error}`);
    return;
  }
  state.cardHooks.rescan();
}

// hooks: { rescan() after a dismissal or a restore, failure(text) }
export function wireCards(hooks) {
  state.cardHooks = hooks;
  state.cards = createVirtualList(state.ui.list, {
    key: (entry) => String(entry.gi),
    node: (entry) => cardFor(entry.gi),
    estimate: (entry) => 52 + 50 * entry.members,
    heightKey: (entry) => `${entry.gi}`,
  });
}
