// The Duplicates view's one state object, in memory only. The drawn cards and the options'
// boxes show it; nothing is read back from them.
import { requestGate } from '../../kit/requests.js';

export const dup = {
  root: '',               // the folder the groups are from
  groups: [],             // the report's groups that have members
  keepers: [],            // keepers[i]: the index of the kept member of groups[i]
  policy: 'modified',     // how keepers are suggested: 'modified', 'created' or 'name'
  crossExtension: false,  // compare across file types
  sameFolderOnly: false,  // compare within one folder only
  bytesOnly: false,       // show only the likely-duplicate groups
  plan: [],               // the archive preview's rows, fixed until the next preview
  referenced: new Set(),  // the file names the XREF check found referenced
};

export const gates = { scan: requestGate(), preview: requestGate() };
