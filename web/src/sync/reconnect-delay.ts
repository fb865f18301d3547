// The back-off between reconnect attempts: at least one second, at most 2^n seconds and never more than thirty,
// spread by the random number so that many devices that lost one server do not all come back at the same instant.

export const MIN_DELAY_MS = 1_000;
export const MAX_DELAY_MS = 30_000;

export function reconnectDelay(attempt: number, random: number): number {
  const ceiling = Math.min(MAX_DELAY_MS, MIN_DELAY_MS * 2 ** attempt);
  return Math.round(MIN_DELAY_MS + random * (ceiling - MIN_DELAY_MS));
}
