// The Reorganize view's one state object, in memory only: the last dry run, its trees and
// the selection over them, and the layout builder's layout being edited (see builder_state.js),
// which the view plans with whether or not it is saved. The form shows it; nothing is read
// back from the form.
import { requestGate } from '../../kit/requests.js';

export const state = {
  ui: null,               // the nodes build() made, once the view is built
  plans: [],              // the dry run's rows
  root: '',               // the folder it planned
  faceTitle: '',          // the empty face's title as last painted
  folderGone: false,      // the last dry run found no folder there: the face offers a choice
  inPlace: 0,             // its files that stay where they are
  unreadable: 0,          // the folders its walk could not list
  layoutName: '',         // the name of the layout it was planned with
  plannedWith: null,      // { path, layout } of the dry run on screen (JSON text), while a
                          // new choice of layout should plan it again; null after a batch
  layoutChosen: () => {}, // run when the builder takes another layout (plan.js sets it)
  sel: new Set(),         // the selected moves, by old_path
  trees: null,            // the "Now" and "After" trees built from the plans
  boxes: { folderBoxes: [], fileBoxes: [] },  // the drawn boxes, kept in step with `sel`
  gates: { plan: requestGate(), preview: requestGate() },  // the dry run, the builder's preview
  flow: null,             // the moves' batch flow, made when the view starts
  result: null,           // the result bar under it
  layout: {
    store: { active: '', layouts: [] },  // the stored layouts and the active one's name
    name: '',
    fallback: 'Unsorted',
    segments: [],    // { type: 'literal' | 'field' | 'ext', text }, outermost first
    dirty: false,    // edited since the last load or save
  },
  layoutUi: null,         // the layout builder's nodes, once built
  builder: null,          // the layout builder's modal, once built
  preview: { timer: null, area: null, source: null },  // the builder's preview, its wait and its nodes
};
