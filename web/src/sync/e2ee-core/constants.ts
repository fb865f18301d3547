// The fixed texts every label starts with. Each client of a server reads and writes the same byte forms, so these
// never change: a new word here is a new format. Pinned by tests/vectors/e2ee-core.json.

export const LABEL_PREFIX = 'norvane-e2ee';

/** One purpose word per kind of label, so a ciphertext made for one place never opens in another. */
export const PURPOSE = {
  file: 'file',
  entry: 'entry',
  account: 'account',
  grant: 'grant',
  probe: 'probe',
  chain: 'chain',
  anchorKey: 'anchorkey',
  anchor: 'anchor',
  roster: 'roster',
  admission: 'admission',
  recoveryInfo: 'recovery',
  keyHash: 'keyhash',
} as const;

export const FORMAT_VERSION = 1;
export const GRANT_VERSION = 2;
export const NONCE_BYTES = 12;
export const TAG_BYTES = 16;
export const WORKSPACE_KEY_BYTES = 32;
export const KEY_HASH_BYTES = 32;
export const MAX_EPOCH = 0xffff_ffff;
