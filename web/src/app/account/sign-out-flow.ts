// What signing out does once the person chose: the unsent writes land in the local store, the server hears the
// sign-out, the account's keys leave this device, and its notes are either kept read-only or removed. Nothing
// here waits on a mounted screen: the dialog that started it may be gone by the time the second removal runs.
import type { QueryClient } from '@tanstack/react-query';
import { toast } from 'sonner';
import { flushAllDocManagers } from '../../documents/doc-manager';
import type { WorkspaceRegistry } from '../../documents/workspace-registry';
import { authErrorText } from '../../session/screens/auth-error-text';
import { setContinueLocal } from '../../session/server-state';
import { forgetLocally, signOut, signOutEverywhere } from '../../session/use-session';
import { deviceKeyStore } from '../../sync/keys/device-key-store';
import { e2eeChannel } from '../../sync/keys/e2ee-channel';
import { lockAccount } from '../../sync/keys/lock';
import { flushSealedBridges } from '../../sync/sealed/sealed-docs';
import { clearBeingRemoved, markBeingRemoved } from '../../workspaces/being-removed';
import { setSignedOut } from '../../workspaces/reconcile';
import { removeLocalWorkspace, type RemovalStore } from '../../workspaces/remove-local';
import { removeFailedText, type SignOutRequest } from './sign-out-texts';

/** Components still closing may write a removed workspace's documents back; one more pass catches them. */
export const SECOND_REMOVAL_MS = 500;

export interface SignOutRun {
  request: SignOutRequest;
  keep: boolean;
  userId: string | null;
  /** The account's server workspaces on this device. */
  workspaceIds: readonly string[];
  place: string;
  client: QueryClient;
  store: RemovalStore;
  registry: Pick<WorkspaceRegistry, 'removeWorkspaces'>;
  /** Closes the dialog and leaves for the start screen. */
  leave(): void;
  /** When the second removal runs; SECOND_REMOVAL_MS later unless told. */
  later?(work: () => void): void;
}

/** Sealed documents write their pending entries first: those feed the document managers' own writes. */
export async function flushUnsent(): Promise<void> {
  await flushSealedBridges().catch(() => undefined);
  await flushAllDocManagers().catch(() => undefined);
}

async function removeAll(run: SignOutRun, ids: readonly string[]): Promise<string[]> {
  const removed: string[] = [];
  for (const id of ids) {
    await removeLocalWorkspace(run.store, run.registry, id);
    removed.push(id);
  }
  return removed;
}

export async function runSignOut(run: SignOutRun): Promise<void> {
  const { request, client } = run;
  if (request.deleted) {
    await forgetLocally(client).catch(() => undefined);
  } else {
    await flushUnsent();
    try {
      await (request.everywhere ? signOutEverywhere(client) : signOut(client));
    } catch (failure) {
      toast.error(authErrorText(failure));
    }
  }
  if (run.userId) {
    try {
      await lockAccount(run.userId, deviceKeyStore(), e2eeChannel());
    } catch (failure) {
      console.warn('Locking the account on sign-out failed', failure);
    }
  }
  let removed: string[] = [];
  const removing = run.keep ? [] : [...run.workspaceIds];
  // Losing access to these is what the person asked for: no access-lost dialog while they go.
  removing.forEach(markBeingRemoved);
  try {
    if (run.keep) await setSignedOut(run.store, true);
    else removed = await removeAll(run, removing);
  } catch {
    toast.error(removeFailedText(run.place));
  }
  setContinueLocal(false);
  run.leave();
  if (removed.length === 0) {
    removing.forEach(clearBeingRemoved);
    return;
  }
  const later = run.later ?? ((work: () => void) => void setTimeout(work, SECOND_REMOVAL_MS));
  later(() => {
    void removeAll(run, removed)
      .catch(() => undefined)
      .finally(() => removing.forEach(clearBeingRemoved));
  });
}
