// Long lists answered a page at a time: the cursor is the text of the next offset, so it stays opaque to the model.

export function readCursor(cursor: string | undefined): number {
  if (cursor === undefined || !/^\d{1,9}$/.test(cursor)) return 0;
  return Number(cursor);
}

export function pageOf<T>(all: readonly T[], offset: number, limit: number): { items: T[]; nextCursor: string | null } {
  const items = all.slice(offset, offset + limit);
  const next = offset + items.length;
  return { items, nextCursor: next < all.length ? String(next) : null };
}
