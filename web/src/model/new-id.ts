// Random identifiers: node ids for pages, blocks, workspaces and the rest; store ids for one local store.

// 64 characters, so `byte & 63` picks each with the same chance.
const ALPHABET = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-';
const NODE_ID_LENGTH = 21;
const NODE_ID_PATTERN = /^[A-Za-z0-9_-]{21}$/;
const STORE_ID_PATTERN = /^[0-9a-f]{32}$/;

// Random bytes are drawn for many ids at once: a paste of tens of thousands of blocks makes an id for each, and one
// call to the generator per id is a good part of reading the paste.
const POOL_IDS = 256;
const pool = new Uint8Array(NODE_ID_LENGTH * POOL_IDS);
let poolAt = pool.length;

export function newId(): string {
  if (poolAt === pool.length) {
    crypto.getRandomValues(pool);
    poolAt = 0;
  }
  let id = '';
  for (let i = 0; i < NODE_ID_LENGTH; i++) id += ALPHABET[pool[poolAt + i]! & 63];
  poolAt += NODE_ID_LENGTH;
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
