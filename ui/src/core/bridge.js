// The one door to the core. The desktop window, the e2e test bridge and any other front end
// inject a global object with `invoke`, `listen` and `dialog`; its members are taken once,
// when this module is evaluated, so a page script cannot later swap them out.

function findBridge() {
  const g = globalThis;
  return g.__DRAVOLINT__ || null;
}

const bridge = findBridge();
const rawInvoke = bridge && typeof bridge.invoke === 'function' ? bridge.invoke.bind(bridge) : null;
const rawInParts = bridge && typeof bridge.invokeInParts === 'function' ? bridge.invokeInParts.bind(bridge) : null;
const rawListen = bridge && typeof bridge.listen === 'function' ? bridge.listen.bind(bridge) : null;
const rawDialog = bridge && bridge.dialog ? bridge.dialog : null;
const dialogOpen = rawDialog && typeof rawDialog.open === 'function' ? rawDialog.open.bind(rawDialog) : null;
const dialogSave = rawDialog && typeof rawDialog.save === 'function' ? rawDialog.save.bind(rawDialog) : null;

// Errors arrive as the core's plain text; anything else is turned into text here so that
// callers can always put the rejection reason straight into a message line.
function errorText(reason) {
  if (typeof reason === 'string') return reason;
  if (reason && typeof reason.message === 'string') return reason.message;
  return String(reason);
}

export async function invoke(command, args = {}) {
  if (!rawInvoke) throw 'The app bridge is unavailable.';
  try {
    return await rawInvoke(command, args);
  } catch (reason) {
    throw errorText(reason);
  }
}

// A command whose result's array `member` may be long: resolves to { result, parts, next },
// `result` with the member's first elements (all of them when `parts` is 1) and `next()` a
// promise of the next part's elements, or of null once every part is in. A bridge that
// cannot part a result hands it whole.
export async function invokeInParts(command, args, member) {
  if (!rawInParts) return { result: await invoke(command, args), parts: 1, next: async () => null };
  let got;
  try {
    got = await rawInParts(command, args, member);
  } catch (reason) {
    throw errorText(reason);
  }
  return {
    result: got.result,
    parts: got.parts,
    next: async () => {
      try {
        return await got.next();
      } catch (reason) {
        throw errorText(reason);
      }
    },
  };
}

export async function listen(event, handler) {
  if (!rawListen) return () => {};
  return rawListen(event, handler);
}

export const dialog = {
  open: dialogOpen,
  save: dialogSave,
};

export function hasOpenDialog() { return dialogOpen !== null; }
export function hasSaveDialog() { return dialogSave !== null; }
