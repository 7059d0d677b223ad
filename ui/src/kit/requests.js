// Request generations: each kind of request (a scan, a name check, a history load) takes a
// ticket; a reply is used only while its ticket is still the newest of its kind, so a slow
// reply can never paint over the answer to a later request.
export function requestGate() {
  let latest = 0;
  const gate = {
    next() { latest += 1; return latest; },
    isCurrent(ticket) { return ticket === latest; },
    // Makes every ticket issued so far stale (for example when a drawer closes).
    cancel() { latest += 1; },
    // Asks under a new ticket: `ask(fresh)` makes the request (`fresh()` tells it whether its
    // ticket still stands, for a request of several steps). Resolves to `{ value }` or
    // `{ error }` while the reply is the newest of its kind and `still()` holds (the folder
    // it was asked for is still the one shown, say), else to null: a stale reply, answer or
    // failure, is dropped.
    async ask(ask, still = () => true) {
      const ticket = gate.next();
      const fresh = () => gate.isCurrent(ticket) && still();
      try {
        const value = await ask(fresh);
        return fresh() ? { value } : null;
      } catch (error) {
        return fresh() ? { error } : null;
      }
    },
  };
  return gate;
}
