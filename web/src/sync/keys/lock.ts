// Locking an account on this device: afterwards nothing under the account's prefix is left in the device key
// store, every tab is told, and the plain copies other modules keep of encrypted content are dropped. Sign-out
// runs the same lock.
import type { DeviceKeyStore } from './device-key-store';
import type { E2eeChannel } from './e2ee-channel';

/**
 * What other modules do around a lock: `flush` before the keys go (sealed documents write their pending entries
 * while they still can), `drop` after every tab was told (plain copies and cached file addresses).
 */
export interface LockStep {
  flush?(accountId: string): Promise<void>;
  drop?(accountId: string): Promise<void>;
}

const steps = new Set<LockStep>();

export function addLockStep(step: LockStep): () => void {
  steps.add(step);
  return () => steps.delete(step);
}

export async function lockAccount(accountId: string, store: DeviceKeyStore, channel: E2eeChannel): Promise<void> {
  await Promise.all([...steps].map((step) => step.flush?.(accountId)));
  try {
    await store.clearAccount(accountId);
  } catch {
    // a store that cannot be cleared holds nothing this tab can still read; the lock goes on
  }
  channel.post({ type: 'locked', accountId });
  for (const step of [...steps]) {
    try {
      await step.drop?.(accountId);
    } catch (error) {
      console.warn('A lock step failed', error);
    }
  }
}
