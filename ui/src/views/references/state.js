// The References view's one state object: the folder mapped, the last graph the core sent for
// it, how the list is grouped, the dialogs' nodes and the repair-and-repath dialog's plan.
import { requestGate } from '../../kit/requests.js';
import { createRepathState } from './repath_logic.js';

export const state = {
  ui: null,          // the nodes build() made
  root: null,        // the folder the graph below is for
  graph: null,       // the last xref_graph reply for `root`
  mode: 'file',      // the list grouped by referenced 'file' or by 'host' drawing
  faceTitle: '',     // the empty face's title as last painted
  choose: false,     // whether the empty face's button chooses a folder (none, or one gone)
  mapping: requestGate(),
  dwg: null,         // the DWG host support dialog's nodes, once built
  repath: createRepathState(),  // the repair-and-repath dialog's plan and dialect
  repathUi: null,    // that dialog's nodes, once built
  repathLoads: requestGate(),  // its list of batches on offer
};
