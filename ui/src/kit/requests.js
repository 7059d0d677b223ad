// Request generations: each kind of request (a scan, a name check, a history load) takes a
// ticket; a reply is used only while its ticket is still the newest of its kind, so a slow
// reply can never paint over the answer to a later request.
export function requestGate() {
  let latest = 0;
  return {
    next() { latest += 1; return latest; },
    isCurrent(ticket) { return ticket === latest; },
    // Makes every ticket issued so far stale (for example when a drawer closes).
    cancel() { latest += 1; },
  };
}
