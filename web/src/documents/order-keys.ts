// Order keys: fractional-indexing keys compared as plain text. Documents may hold keys the library refuses (the
// default "" of a node that never had one, or text written by an older or foreign client), so every function here
// accepts any text and never throws; a key it cannot read is only ever used as a bound to stay after.
import { generateKeyBetween, generateNKeysBetween } from 'fractional-indexing';

function isValidKey(key: string): boolean {
  try {
    generateKeyBetween(key, null);
    return true;
  } catch {
    return false;
  }
}

/** "" sorts before every key, so as a lower bound it means "from the start". */
function usableLower(key: string | null | undefined): string | null {
  return key && isValidKey(key) ? key : null;
}

/** A key that sorts after `key` in text order, even when the library cannot read `key`. */
export function keyAfter(key: string | null | undefined): string {
  const lower = usableLower(key);
  if (lower !== null || !key) return generateKeyBetween(lower, null);
  // Appending keeps the text order: key + anything > key. The result stays unreadable to the library, which is fine
  // because it is only compared as text and, as a bound, handled by this same branch.
  return key + 'V';
}

/**
 * A key strictly between `a` and `b` in text order (either may be missing). When `a` is not below `b` (equal or
 * misordered keys) there is no such key, and the key goes just after `a` instead.
 */
export function keyBetween(a: string | null | undefined, b: string | null | undefined): string {
  const hasA = a !== null && a !== undefined;
  const hasB = b !== null && b !== undefined;
  if (hasA && hasB && !(a < b)) return keyAfter(a);
  const lower = usableLower(a);
  const upper = hasB && isValidKey(b) ? b : null;
  try {
    const key = generateKeyBetween(lower, upper);
    if ((!hasA || key > a) && (!hasB || key < b)) return key;
  } catch {
    // fall through to the plain placement below
  }
  return hasA ? keyAfter(a) : keyBefore(b);
}

function keyBefore(b: string | null | undefined): string {
  if (b && isValidKey(b)) {
    try {
      return generateKeyBetween(null, b);
    } catch {
      // the smallest possible key has nothing below it
    }
  }
  return generateKeyBetween(null, null);
}

/**
 * `n` distinct keys in ascending order between `a` and `b`, spread evenly by the library. Falls back to a chain of
 * keys after `a` when the bounds cannot be used.
 */
export function keysBetween(a: string | null | undefined, b: string | null | undefined, n: number): string[] {
  if (n <= 0) return [];
  const hasA = a !== null && a !== undefined;
  const hasB = b !== null && b !== undefined;
  if (!(hasA && hasB && !(a < b))) {
    try {
      const keys = generateNKeysBetween(usableLower(a), hasB && isValidKey(b) ? b : null, n);
      if ((!hasA || keys[0] > a) && (!hasB || keys[n - 1] < b)) return keys;
    } catch {
      // fall through
    }
  }
  const keys: string[] = [];
  let previous = a;
  for (let i = 0; i < n; i++) {
    previous = keyBetween(previous, hasA && hasB && a < b ? b : null);
    keys.push(previous);
  }
  return keys;
}

/** Text comparison of order keys, then ids, the one sibling order used everywhere. */
export function compareByOrder(aOrder: string, aId: string, bOrder: string, bId: string): number {
  if (aOrder < bOrder) return -1;
  if (aOrder > bOrder) return 1;
  return aId < bId ? -1 : aId > bId ? 1 : 0;
}
