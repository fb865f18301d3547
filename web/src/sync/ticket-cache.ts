// The sync ticket the provider sends as its token: one request serves every document that authenticates within
// 30 seconds, and documents that ask at the same moment share the request in flight.

export const TICKET_CACHE_MS = 30_000;

export interface TicketCache {
  get(): Promise<string>;
  clear(): void;
}

export function createTicketCache(fetchTicket: () => Promise<string>, now: () => number): TicketCache {
  let cached: { ticket: string; at: number } | null = null;
  let inFlight: Promise<string> | null = null;
  let generation = 0;
  return {
    get() {
      if (cached && now() - cached.at < TICKET_CACHE_MS) return Promise.resolve(cached.ticket);
      if (inFlight) return inFlight;
      const mine = generation;
      const request = fetchTicket().then(
        (ticket) => {
          // A clear while the request was out means this answer is stale for the cache, not for its callers.
          if (mine === generation) cached = { ticket, at: now() };
          return ticket;
        },
      );
      inFlight = request;
      const settle = () => {
        if (inFlight === request) inFlight = null;
      };
      request.then(settle, settle);
      return request;
    },
    clear() {
      generation++;
      cached = null;
      inFlight = null;
    },
  };
}
