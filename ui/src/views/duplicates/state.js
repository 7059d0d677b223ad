// The Duplicates view's one state object, in memory only. The drawn cards and the options'
// boxes show it; nothing is read back from them.
import { requestGate } from '../../kit/requests.js';

export const state = {
  ui: null,               // the nodes build() made, once the view is built
  root: '',               // the folder the groups are from
  choose: false,          // whether the empty face's button chooses a folder (none, or one gone)
  groups: [],             // the report's groups that have members
  keepers: [],            // keepers[i]: the index of the kept member of groups[i]
  policy: 'modified',     // how keepers are suggested: 'modified', 'created' or 'name'
  crossExtension: false,  // compare across file types
  sameFolderOnly: false,  // compare within one folder only
  bytesOnly: false,       // show only the likely-duplicate groups
  plan: [],               // the archive preview's rows, fixed until the next preview
  keeperOf: new Map(),    // each previewed copy's path -> the path of its group's kept file
  referenced: new Map(),  // the file names the XREF check found referenced -> the drawings
  gates: { scan: requestGate(), preview: requestGate() },
  cards: null,            // the virtual list of group cards, once wired
  cardNodes: new Map(),   // group index -> its card, for the groups of the report shown now
  flow: null,             // the archive's batch flow, made when the view starts
  result: null,           // the result bar under it
  cardHooks: { rescan: () => {}, failure: () => {} },     // what the cards ask of the view
  archiveHooks: { rescan: () => {}, keepFocus: () => {} }, // what archiving asks of the view
};
