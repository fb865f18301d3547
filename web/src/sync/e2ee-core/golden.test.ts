// The core against tests/vectors/e2ee-core.json, written from the byte layouts by a second implementation.
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { describe, it } from 'vitest';
import { GOLDEN_CHECKS, type E2eeVectors } from './testing/golden-checks';

const vectors: E2eeVectors = JSON.parse(readFileSync(resolve(__dirname, '../../../../tests/vectors/e2ee-core.json'), 'utf8'));

describe('the encryption core against the golden vectors', () => {
  it.each(GOLDEN_CHECKS)('%s', async (_name, run) => {
    await run(vectors);
  });
});
