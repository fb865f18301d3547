// The account keys as a screen uses them: `useE2eeAccount` mounted in a query client, its state on the page, the
// unlock form while locked (or the whole encryption settings), and the flows callable from the test. Also runs the core's golden checks and the
// device key store's cases here, on IndexedDB.
import { createElement, useState } from 'react';
import * as Y from 'yjs';
import { createDocManager, flushAllDocManagers, type DocManager } from '../../../src/documents/doc-manager';
import { createWorkspaceRegistry } from '../../../src/documents/workspace-registry';
import type { LocalStoreHandle } from '../../../src/store/client/local-store';
import { probeLocalStore } from '../../../src/store/client/probe';
import { installLockCleanup } from '../../../src/sync/keys/plain-copies';
import { createRoot } from 'react-dom/client';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { runGoldenChecks, type E2eeVectors } from '../../../src/sync/e2ee-core/testing/golden-checks';
import { DeviceKeyStore, indexedDbKeyBackend } from '../../../src/sync/keys/device-key-store';
import { runDeviceStoreCases } from '../../../src/sync/keys/testing/device-store-cases';
import { useE2eeAccount, type E2eeAccount } from '../../../src/sync/keys/use-e2ee-account';
import { UnlockForm, unlockErrorText } from '../../../src/sync/keys/unlock-form';
import { recoveryFileText, saveRecoveryFile } from '../../../src/sync/keys/recovery-file';
import { UnlockError } from '../../../src/sync/keys/unlock-error';
import { EncryptionSettingsView } from '../../../src/navigation/encryption/encryption-settings';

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

/** The encryption settings as the route draws them, over the same account; its state on the page as `mount` does. */
function Settings() {
  const current = useE2eeAccount({ iterations: 310_000 });
  account = current;
  const [user, index] = useState(() => [new Y.Doc(), new Y.Doc()])[0];
  return createElement(
    'div',
    { 'data-testid': 'e2ee', 'data-state': current.state, 'data-enabled': String(current.enabled) },
    createElement(EncryptionSettingsView, { account: current, user, index, workspaceName: 'Settings' }),
  );
}

export function mountSettings(): void {
  const client = new QueryClient();
  createRoot(document.getElementById('root')!).render(createElement(QueryClientProvider, { client }, createElement(Settings)));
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

// --- a lock while an encrypted page is open and being edited, on the real store (OPFS) ---

const WS = 'ws-encrypted';
let local: LocalStoreHandle | null = null;
let manager: DocManager | null = null;
let openPage: Y.Doc | null = null;

export async function myUserId(): Promise<string> {
  return (await (await fetch('/api/v1/auth/get-session')).json()).user.id;
}

/** A server workspace of `accountId` with an encrypted page open and `marker` typed into it, part of it unwritten. */
export async function openEncryptedPage(accountId: string, marker: string): Promise<string> {
  local = (await probeLocalStore()).open();
  installLockCleanup(local.store);
  await createWorkspaceRegistry(local.store).addWorkspace({ id: WS, name: 'Encrypted', server: true, accountId });
  const index = new Y.Doc();
  for (const [id, encrypted] of [['secret', true], ['plain', false]] as const) {
    const node = new Y.Map<unknown>();
    node.set('kind', 'page');
    if (encrypted) node.set('encrypted', true);
    index.getMap('nodes').set(id, node);
  }
  await local.store.appendUpdates(`ws:${WS}:index`, [Y.encodeStateAsUpdate(index)]);
  manager = createDocManager({ store: local.store, workspaceId: WS, flushIntervalMs: 60_000 });
  openPage = (await manager.openPage('secret')).doc;
  openPage.getText('t').insert(0, marker + ' stored ');
  await manager.flush();
  openPage.getText('t').insert(0, marker + ' queued ');
  (await manager.openPage('plain')).doc.getText('t').insert(0, 'plain words');
  await manager.flush();
  return local.mode;
}

function holds(bytes: Uint8Array, marker: string): boolean {
  const needle = new TextEncoder().encode(marker);
  outer: for (let i = 0; i + needle.length <= bytes.length; i++) {
    for (let j = 0; j < needle.length; j++) if (bytes[i + j] !== needle[j]) continue outer;
    return true;
  }
  return false;
}

async function opfsFiles(dir: FileSystemDirectoryHandle, path = ''): Promise<[string, Uint8Array][]> {
  const found: [string, Uint8Array][] = [];
  for await (const [name, entry] of (dir as unknown as { entries(): AsyncIterable<[string, FileSystemHandle]> }).entries()) {
    if (entry.kind === 'directory') found.push(...(await opfsFiles(entry as FileSystemDirectoryHandle, path + name + '/')));
    else found.push([path + name, new Uint8Array(await (await (entry as FileSystemFileHandle).getFile()).arrayBuffer())]);
  }
  return found;
}

/**
 * After the lock: types into the page the editor still holds, flushes, and lists every stored document and (with
 * the store closed) every file of the origin's file system that still holds the marker.
 */
export async function plainTraces(marker: string): Promise<{ docs: string[]; files: string[]; plainKept: string }> {
  openPage!.getText('t').insert(0, marker + ' after the lock ');
  await flushAllDocManagers();
  const store = local!.store;
  const docs: string[] = [];
  for (const name of (await store.listDocs('ws:')) as string[]) {
    const state = await store.loadDoc(name);
    if (state && holds(state, marker)) docs.push(name);
  }
  const plain = new Y.Doc();
  Y.applyUpdate(plain, (await store.loadDoc(`ws:${WS}:page:plain`)) ?? new Uint8Array([0, 0]));
  manager!.destroy();
  await flushAllDocManagers();
  local!.close();
  await new Promise((resolve) => setTimeout(resolve, 500));
  const files = (await opfsFiles(await navigator.storage.getDirectory())).filter(([, bytes]) => holds(bytes, marker)).map(([name]) => name);
  return { docs, files, plainKept: plain.getText('t').toString() };
}
