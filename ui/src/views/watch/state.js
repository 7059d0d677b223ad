// The Watch view's one state object: the folders watched, the alerts held and what the
// liveness line says. Everything drawn is drawn from here.
import { AlertList } from './logic.js';

export const state = {
  ui: null,             // the nodes build() made, once the view is built
  folders: [],          // as start_watch returned them, in the order added
  standardOf: new Map(), // folder -> the standard its watch uses, as the row names it
  alerts: new AlertList(),
  arriving: null,       // the alerts come since the last frame (a frameQueue), once started
  checked: 0,
  lastName: '',
  lastTime: '',
  errorTint: false,
  errorMessage: '',
  adding: false,
  failure: null,        // { text, notFound } while the idle face shows a failed start
  gone: '',             // the folder whose watch stopped when it was deleted or moved
  goneFolders: [],      // every watched folder deleted or moved since it was added
};

export function watching() { return state.folders.length > 0; }
