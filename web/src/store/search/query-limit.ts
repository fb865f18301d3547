// Every query takes a caller's limit; a missing or non-numeric one means the default, anything else is floored and
// kept within the query's bounds.
export function clampLimit(value: unknown, fallback: number, max: number): number {
  if (typeof value !== 'number' || Number.isNaN(value)) return fallback;
  return Math.min(max, Math.max(1, Math.floor(value)));
}
