// Local storage that never throws: a failed read counts as absent, a failed write is dropped.
export const THEME_KEY = 'dvl_theme';
export const RAIL_KEY = 'dvl_rail_collapsed';
export const SEEN_KEY = 'dvl_seen';

export function readKey(key) {
  try {
    return globalThis.localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function writeKey(key, value) {
  try {
    globalThis.localStorage.setItem(key, value);
  } catch {
    // Storage unavailable: the choice is simply not kept.
  }
}
