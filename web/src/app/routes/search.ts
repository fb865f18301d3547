// Search parameter rules of every route: a parameter of another type or with an empty value is dropped, and
// parameters a route does not list are dropped too.

type Raw = Record<string, unknown>;

/** A non-empty text as it stands. */
export function text(value: unknown): string | undefined {
  return typeof value === 'string' && value !== '' ? value : undefined;
}

/** A text trimmed, kept when something is left. */
export function trimmed(value: unknown): string | undefined {
  return typeof value === 'string' && value.trim() !== '' ? value.trim() : undefined;
}

/** Only the keys whose value survived, so dropped parameters leave no `undefined` in the address. */
function kept<T extends Record<string, unknown>>(values: T): Partial<T> {
  const out: Partial<T> = {};
  for (const key of Object.keys(values) as (keyof T)[]) if (values[key] !== undefined) out[key] = values[key];
  return out;
}

export const noSearch = (): Record<string, never> => ({});

export const resetPasswordSearch = (raw: Raw) => kept({ token: text(raw.token) });
export const signInSearch = (raw: Raw) => kept({ error: trimmed(raw.error) });
export const verifyEmailSearch = (raw: Raw) => kept({ error: trimmed(raw.error) });
export const shareSearch = (raw: Raw) => kept({ title: text(raw.title), text: text(raw.text), url: text(raw.url) });
export const homeSearch = (raw: Raw) => kept({ folder: text(raw.folder) });
export const searchSearch = (raw: Raw) => kept({ q: text(raw.q) });
export const graphSearch = (raw: Raw) => kept({ focus: text(raw.focus) });

export function settingsSearch(raw: Raw) {
  return kept({ delete: raw.delete === '1' || raw.delete === 1 ? ('1' as const) : undefined, error: trimmed(raw.error) });
}

export type PageMode = 'page' | 'canvas';

export function pageSearch(raw: Raw) {
  const row = text(raw.row);
  const db = text(raw.db);
  const mode = raw.mode === 'page' || raw.mode === 'canvas' ? (raw.mode as PageMode) : undefined;
  // A row opens over the page only together with its database.
  const pair = row && db ? { row, db } : {};
  return kept({ ...pair, mode });
}

export const databaseSearch = (raw: Raw) => kept({ v: text(raw.v), row: text(raw.row) });
