// Random identifiers: node ids for pages, blocks, workspaces and the rest; store ids for one local store.

// 64 characters, so `byte & 63` picks each with the same chance.
const ALPHABET = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-';
const NODE_ID_LENGTH = 21;
const NODE_ID_PATTERN = /^[A-Za-z0-9_-]{21}$/;
const STORE_ID_PATTERN = /^[0-9a-f]{32}$/;

export function newId(): string {
  const bytes = crypto.getRandomValues(new Uint8Array(NODE_ID_LENGTH));
  let id = '';
  for (const byte of bytes) id += ALPHABET[byte & 63];
  return id;
}

export function isNodeId(value: unknown): value is string {
  return typeof value === 'string' && NODE_ID_PATTERN.test(value);
}

/** 32 lower-case hex digits from 16 random bytes, high nibble first. */
export function newStoreId(): string {
  const bytes = crypto.getRandomValues(new Uint8Array(16));
  let id = '';
  for (const byte of bytes) id += byte.toString(16).padStart(2, '0');
  return id;
}

export function isStoreId(value: unknown): value is string {
  return typeof value === 'string' && STORE_ID_PATTERN.test(value);
}
