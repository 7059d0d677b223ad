// The notice that one of the user's stores could not be read. The core sets a damaged store
// aside rather than lose it to the next save, and names the kept file (`set_aside`, its name
// in the data folder, and `set_aside_in`, that folder) in the first answer of that store after
// it did; the page says so once, naming the file and where it is, and never twice for the same
// kept file. When only some records could not be read, the answer names them too (`left_out`)
// and holds the others: the notice names the records left out (a file read in part while
// another window held it stays in place for now, and its answer names them without a kept
// file). Settings that did not read at all while another window held the file are named in
// `unread` (the file's name) with the defaults in use, the file left whole. Notices wait for
// each other, so two stores found damaged at start are both read.
import { appAlert } from './app_dialog.js';

const CLOSING = 'the file is kept so it can be repaired or sent to support.';
// A store's file read in part while another Dravolint window or command was saving it stays
// whole where it is; the next read sets it aside and says so.
const IN_PLACE_CLOSING = 'Another Dravolint window or command was saving the file, so it was left whole; '
  + 'the next time it is read it is set aside so it can be repaired or sent to support.';

// “Survey”, “Site” and “Civil”: the records left out, as the page names them.
function namesText(names) {
  const quoted = names.map((name) => `“${name}”`);
  return quoted.length < 2 ? quoted.join('') : `${quoted.slice(0, -1).join(', ')} and ${quoted[quoted.length - 1]}`;
}

const STORES = {
  standards: {
    title: 'Saved standards set aside',
    message: (kept, where) => `Your saved standards couldn’t be read, so they were set aside as ${kept} in the data folder${where}. `
      + `The built-in standards are shown instead; ${CLOSING}`,
    partTitle: 'Some saved standards left out',
    part: (kept, names, where) => `${names.length === 1 ? 'One saved standard' : `${names.length} saved standards`} couldn’t be read `
      + `and ${names.length === 1 ? 'was' : 'were'} left out: ${namesText(names)}. Your other standards are shown. `
      + `The whole file was set aside as ${kept} in the data folder${where}; ${CLOSING}`,
    // Read in part while another window or command held the file: left whole in place for now.
    inPlaceTitle: 'Some saved standards left out for now',
    inPlace: (names) => `${names.length === 1 ? 'One saved standard' : `${names.length} saved standards`} couldn’t be read `
      + `and ${names.length === 1 ? 'is' : 'are'} left out for now: ${namesText(names)}. Your other standards are shown. `
      + `${IN_PLACE_CLOSING}`,
  },
  layouts: {
    title: 'Saved layouts set aside',
    message: (kept, where) => `Your saved folder layouts couldn’t be read, so they were set aside as ${kept} in the data folder${where}. `
      + `The built-in layouts are shown instead; ${CLOSING}`,
    partTitle: 'Some saved layouts left out',
    part: (kept, names, where) => `${names.length === 1 ? 'One saved folder layout' : `${names.length} saved folder layouts`} couldn’t be read `
      + `and ${names.length === 1 ? 'was' : 'were'} left out: ${namesText(names)}. Your other layouts are shown. `
      + `The whole file was set aside as ${kept} in the data folder${where}; ${CLOSING}`,
    inPlaceTitle: 'Some saved layouts left out for now',
    inPlace: (names) => `${names.length === 1 ? 'One saved folder layout' : `${names.length} saved folder layouts`} couldn’t be read `
      + `and ${names.length === 1 ? 'is' : 'are'} left out for now: ${namesText(names)}. Your other layouts are shown. `
      + `${IN_PLACE_CLOSING}`,
  },
  settings: {
    title: 'Settings set aside',
    message: (kept, where) => `Your settings couldn’t be read, so they were set aside as ${kept} in the data folder${where}. `
      + `The default settings are in use instead; ${CLOSING}`,
    // Settings are read member by member and the file stays in place: nothing is set aside.
    inPlaceTitle: 'Some settings left at their defaults',
    inPlace: (names) => `${names.length === 1 ? 'One setting' : `${names.length} settings`} in settings.json `
      + `couldn’t be read and ${names.length === 1 ? 'is' : 'are'} left at ${names.length === 1 ? 'its' : 'their'} default: `
      + `${namesText(names)}. Your other settings are in use. The file keeps what it says, `
      + 'so a later version of Dravolint still finds it.',
    // Not read at all while another window or command held the file: left whole in place.
    unreadTitle: 'Settings couldn’t be read',
    unread: (file) => `Your settings in ${file} couldn’t be read while another Dravolint window or command `
      + 'was saving the file, so it was left whole. The default settings are in use for now; if the file '
      + 'still can’t be read the next time, it is set aside so it can be repaired or sent to support.',
  },
  dismissed: {
    title: 'Hidden duplicate groups set aside',
    message: (kept, where) => `The groups you marked “Not a duplicate” couldn’t be read, so they were set aside as ${kept} in the data folder${where}. `
      + `Those groups are shown again; ${CLOSING}`,
  },
};

// Where the data folder is, after its name: the kept file is found there by hand.
function folderWhere(folder) {
  return typeof folder === 'string' && folder !== '' ? ` (${folder})` : '';
}

const shown = new Set();
let queue = Promise.resolve();

// The notice of members left out of a file kept in place, told once for the same members.
function inPlaceNotice(store, texts, answer) {
  const leftOut = Array.isArray(answer.left_out) ? answer.left_out.filter((name) => typeof name === 'string') : [];
  if (leftOut.length === 0) return null;
  const key = `in place:${store}:${JSON.stringify(leftOut)}`;
  if (shown.has(key)) return null;
  shown.add(key);
  return { title: texts.inPlaceTitle, message: texts.inPlace(leftOut) };
}

// The notice of a file that did not read and stays in place (`unread`), told once while the
// answers keep naming it: undefined when the answer does not name one. An answer that reads
// the file again ends the spell, so the next time it is unread is told again.
function unreadNotice(store, texts, answer) {
  const key = `unread:${store}`;
  if (typeof answer.unread !== 'string' || answer.unread === '') {
    shown.delete(key);
    return undefined;
  }
  if (shown.has(key)) return null;
  shown.add(key);
  return { title: texts.unreadTitle, message: texts.unread(answer.unread) };
}

// The notice for `answer` of the store `store` (a key of STORES): { title, message }, or null
// when the answer names no kept file or the page already showed the notice for it. Once it
// answers a notice, it answers null for the same kept file from then on.
export function setAsideNotice(store, answer) {
  const kept = answer && typeof answer === 'object' ? answer.set_aside : undefined;
  const texts = STORES[store];
  if (texts && texts.unread && answer && typeof answer === 'object') {
    const notice = unreadNotice(store, texts, answer);
    if (notice !== undefined) return notice;
  }
  if (texts && texts.inPlace && kept === undefined && answer && typeof answer === 'object') {
    return inPlaceNotice(store, texts, answer);
  }
  if (!texts || typeof kept !== 'string' || kept === '' || shown.has(kept)) return null;
  shown.add(kept);
  const leftOut = Array.isArray(answer.left_out) ? answer.left_out.filter((name) => typeof name === 'string') : [];
  const where = folderWhere(answer.set_aside_in);
  if (leftOut.length > 0 && texts.part) return { title: texts.partTitle, message: texts.part(kept, leftOut, where) };
  return { title: texts.title, message: texts.message(kept, where) };
}

// Shows the notice for `answer`, if there is one, after any notice still open; not awaited by
// the callers, so the view goes on loading behind it.
export function tellSetAside(store, answer) {
  const notice = setAsideNotice(store, answer);
  if (!notice) return queue;
  queue = queue.then(() => appAlert(notice), () => appAlert(notice));
  return queue;
}
