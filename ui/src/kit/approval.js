// Approval keys: a confirmation covers exactly the set of changes that were checked. A move
// is approved for its source and its target together; a set that differs in any key is a
// new set and must be checked again.
export function moveKey(m) { return `${m.old_path}\u0000${m.new_path}`; }

export function sameKeySet(a, b) {
  if (!a || !b || a.size !== b.size) return false;
  for (const k of a) if (!b.has(k)) return false;
  return true;
}
