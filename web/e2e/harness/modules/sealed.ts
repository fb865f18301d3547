// Encrypted pages for browser tests: the account's encryption set up, unlocked or locked on this device (the
// workspace keys then come from the grants, as the application takes them).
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
