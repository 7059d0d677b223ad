// Approval keys: a confirmation covers exactly the set of changes that were checked; a set
// that differs in any key is a new set and must be checked again.
export function sameKeySet(a, b) {
  if (!a || !b || a.size !== b.size) return false;
  for (const k of a) if (!b.has(k)) return false;
  return true;
}
