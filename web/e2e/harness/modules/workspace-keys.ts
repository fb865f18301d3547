// A workspace's keys as a screen shows them: `useWorkspaceKeys` mounted in a query client, the members page's list
// of waiting members (the fingerprint this device computed and Approve), and the keyring other tabs read.
import { createElement, useEffect, useState } from 'react';
import { createRoot } from 'react-dom/client';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { deviceKeyStore } from '../../../src/sync/keys/device-key-store';
import { e2eeChannel } from '../../../src/sync/keys/e2ee-channel';
import { useWorkspaceKeys, type WorkspaceKeys } from '../../../src/sync/keys/use-workspace-keys';
import { WorkspaceKeyring } from '../../../src/sync/keys/workspace-keyring';
import { WaitingForAccess } from '../../../src/workspaces/members/member-keys';

export async function signUp(email: string, name: string): Promise<string> {
  const res = await fetch('/api/v1/auth/sign-up/email', {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ name, email, password: 'long-enough-pw' }),
  });
  if (!res.ok) throw new Error('sign-up failed ' + res.status);
  return (await (await fetch('/api/v1/auth/get-session')).json()).user.id;
}

export async function createWorkspace(id: string): Promise<number> {
  const res = await fetch('/api/v1/workspaces', { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify({ id, name: 'Shared' }) });
  return res.status;
}

let keys: WorkspaceKeys | null = null;

function Keys({ workspaceId }: { workspaceId: string }) {
  const current = useWorkspaceKeys({ workspaceId, synced: true, readOnly: false, connection: null });
  keys = current;
  return createElement(
    'section',
    {
      'data-testid': 'workspace-keys',
      'data-epoch': String(current.view?.currentEpoch ?? ''),
      'data-keyholder': String(current.isKeyholder),
      'data-unlocked': String(current.unlocked),
    },
    createElement(WaitingForAccess, { waiting: current.waiting, canApprove: current.canApprove, approve: current.approve }),
  );
}

/** The newest epoch this tab's keyring holds, kept on the page and read again whenever a tab says keys changed. */
function Keyring({ accountId, workspaceId }: { accountId: string; workspaceId: string }) {
  const [epoch, setEpoch] = useState<number | null>(null);
  useEffect(() => {
    const ring = new WorkspaceKeyring(deviceKeyStore(), e2eeChannel(), accountId, workspaceId);
    const read = () => void ring.current().then((found) => setEpoch(found?.epoch ?? null));
    read();
    return ring.subscribe(read);
  }, [accountId, workspaceId]);
  return createElement('output', { 'data-testid': 'keyring', 'data-epoch': String(epoch ?? '') });
}

function place(): HTMLElement {
  const element = document.createElement('div');
  document.body.appendChild(element);
  return element;
}

export function mount(workspaceId: string): void {
  const client = new QueryClient();
  createRoot(place()).render(createElement(QueryClientProvider, { client }, createElement(Keys, { workspaceId })));
}

export function mountKeyring(accountId: string, workspaceId: string): void {
  createRoot(place()).render(createElement(Keyring, { accountId, workspaceId }));
}

export const keyringEpoch = () => document.querySelector('[data-testid="keyring"]')?.getAttribute('data-epoch') ?? null;
export const shownEpoch = () => document.querySelector('[data-testid="workspace-keys"]')?.getAttribute('data-epoch') ?? null;
export const unlocked = () => keys?.unlocked ?? false;

export async function ensureEpoch(): Promise<number> {
  return (await keys!.ensureEpoch()).epoch;
}

export function refetch(): void {
  keys?.refetch();
}

export { runWorkspaceKeysBench as bench } from '../../../../bench/workspace-keys/page';
