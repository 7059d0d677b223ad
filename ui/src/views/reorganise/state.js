// The Reorganize view's one state object, in memory only: the last dry run, its trees and
// the selection over them. The layout being edited is the builder's (builder_state.js).
import { requestGate } from '../../kit/requests.js';

export const ro = {
  plans: [],              // the dry run's rows
  root: '',               // the folder it planned
  inPlace: 0,             // its files that stay where they are
  layoutName: '',         // the name of the layout it was planned with
  sel: new Set(),         // the selected moves, by old_path
  trees: null,            // the "Now" and "After" trees built from the plans
  boxes: { folderBoxes: [], fileBoxes: [] },  // the drawn boxes, kept in step with `sel`
};

export const gates = { plan: requestGate() };
