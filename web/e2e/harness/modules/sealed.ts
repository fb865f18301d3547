// Encrypted pages for browser tests: the account's encryption set up or unlocked on this device, and a workspace
// key put into the device key store as the workspace key grants would, with every tab told.
import { getMyKey } from '../../../src/sync/keys/account-record';
import { accountActions } from '../../../src/sync/keys/account-actions';
import { deviceKeyStore } from '../../../src/sync/keys/device-key-store';
import { e2eeChannel } from '../../../src/sync/keys/e2ee-channel';

async function myUserId(): Promise<string> {
  return (await (await fetch('/api/v1/auth/get-session')).json()).user.id;
}

const actions = async () => accountActions({ userId: await myUserId(), record: await getMyKey(), store: deviceKeyStore(), channel: e2eeChannel(), iterations: 310_000 });

export const setup = async (passphrase: string) => (await actions()).setup(passphrase);
export const unlock = async (passphrase: string) => (await actions()).unlock({ passphrase });
export const lock = async () => (await actions()).lock();

export async function putWorkspaceKey(workspaceId: string, epoch: number, rawBase64: string): Promise<void> {
  const accountId = await myUserId();
  const raw = Uint8Array.from(atob(rawBase64), (c) => c.charCodeAt(0));
  const key = await crypto.subtle.importKey('raw', raw, { name: 'AES-GCM' }, false, ['encrypt', 'decrypt']);
  await deviceKeyStore().putWorkspaceKey(accountId, workspaceId, epoch, key);
  e2eeChannel().post({ type: 'keys-updated', accountId, workspaceId });
}
