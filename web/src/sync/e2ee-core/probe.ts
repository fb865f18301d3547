// The key-equality probe: whether two keys are the same without exporting either. Sixteen random bytes sealed
// with one must open with the other and come back unchanged.
import { randomBytes } from './bytes';
import { gcmOpen, gcmSeal, pickNonce } from './aes';
import { probeLabel } from './label';

export async function keysEqual(a: CryptoKey, b: CryptoKey): Promise<boolean> {
  try {
    const label = probeLabel();
    const nonce = pickNonce();
    const sample = randomBytes(16);
    const opened = await gcmOpen(b, nonce, label, await gcmSeal(a, nonce, label, sample));
    return opened.length === sample.length && opened.every((byte, i) => byte === sample[i]);
  } catch {
    return false;
  }
}
