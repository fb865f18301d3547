// The account keys as a screen uses them: `useE2eeAccount` mounted in a query client, its state on the page, the
// unlock form while locked, and the flows callable from the test. Also runs the core's golden checks and the
// device key store's cases here, on IndexedDB.
import { createElement } from 'react';
import { createRoot } from 'react-dom/client';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { runGoldenChecks, type E2eeVectors } from '../../../src/sync/e2ee-core/testing/golden-checks';
import { DeviceKeyStore, indexedDbKeyBackend } from '../../../src/sync/keys/device-key-store';
import { runDeviceStoreCases } from '../../../src/sync/keys/testing/device-store-cases';
import { useE2eeAccount, type E2eeAccount } from '../../../src/sync/keys/use-e2ee-account';
import { UnlockForm, unlockErrorText } from '../../../src/sync/keys/unlock-form';
import { recoveryFileText, saveRecoveryFile } from '../../../src/sync/keys/recovery-file';
import { UnlockError } from '../../../src/sync/keys/unlock-error';

export const golden = (vectors: E2eeVectors) => runGoldenChecks(vectors);

/** Each case on an emptied database, which is left empty for the tests that follow. */
export async function deviceStoreCases(): Promise<string[]> {
  const backend = indexedDbKeyBackend();
  const failures = await runDeviceStoreCases(async () => {
    await backend.deleteRange('', '\uffff');
    return new DeviceKeyStore(backend);
  });
  await backend.deleteRange('', '\uffff');
  return failures;
}

/** Every key of the device key store's database. */
export function storedKeys(): Promise<string[]> {
  return indexedDbKeyBackend().keys('', '\uffff');
}

async function auth(path: string, email: string): Promise<number> {
  const res = await fetch('/api/v1/auth/' + path, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ name: 'Tester', email, password: 'long-enough-pw' }),
  });
  return res.status;
}
export const signUp = (email: string) => auth('sign-up/email', email);
export const signIn = (email: string) => auth('sign-in/email', email);

let account: E2eeAccount | null = null;

function Probe() {
  const current = useE2eeAccount({ iterations: 310_000 });
  account = current;
  return createElement(
    'div',
    { 'data-testid': 'e2ee', 'data-state': current.state, 'data-enabled': String(current.enabled) },
    current.state === 'locked' ? createElement(UnlockForm, { onUnlock: current.unlock }) : null,
  );
}

export function mount(): void {
  const client = new QueryClient();
  createRoot(document.getElementById('root')!).render(createElement(QueryClientProvider, { client }, createElement(Probe)));
}

export const state = () => document.querySelector('[data-testid="e2ee"]')?.getAttribute('data-state') ?? null;
export const record = () => account?.record ?? null;

type Flow = 'setup' | 'unlock' | 'changePassphrase' | 'newRecoveryKey' | 'reset' | 'lock';

/** Runs one flow; the value it gave, or the text the form would show and the unlock reason. */
export async function run(flow: Flow, arg?: unknown): Promise<{ value?: unknown; text?: string; reason?: string }> {
  try {
    return { value: await (account![flow] as (a: unknown) => Promise<unknown>)(arg) };
  } catch (error) {
    return { text: unlockErrorText(error), reason: error instanceof UnlockError ? error.reason : undefined };
  }
}

export async function saveFile(recoveryKey: string, email: string | null): Promise<string> {
  const text = recoveryFileText(recoveryKey, new Date(), email);
  await saveRecoveryFile(text);
  return text;
}

export { runE2eeBench as bench } from '../../../../bench/e2ee/page';
