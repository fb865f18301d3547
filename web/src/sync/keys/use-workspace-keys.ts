// The keys of one synced workspace for any screen: the server's view, the keys this device took from it, and the
// flows that need the unlocked account (approving members, the first epoch). Each run takes what it can verify
// and, when the server asks and this user is the one to, rotates.
import { useCallback, useEffect, useMemo } from 'react';
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { indexDocName } from '../../model/doc-name';
import { getServerUrl } from '../../session/connection';
import { useServerInfo, useSession } from '../../session/use-session';
import type { SyncConnection } from '../sync-connection';
import { deviceKeyStore, type DeviceKeyStore } from './device-key-store';
import { e2eeChannel, type E2eeChannel } from './e2ee-channel';
import { UNLOCK_FIRST } from './trust-texts';
import { getMyKey } from './account-record';
import { useDeviceEntry, E2EE_QUERY_ROOT, E2EE_RECORD_FRESH_MS, e2eeRecordKey } from './use-e2ee-account';
import { workspaceE2eeCalls, type ListedKey, type WaitingMember, type WorkspaceE2eeCalls, type WorkspaceE2eeView } from './workspace-e2ee-calls';
import { MEMBERS_FRESH_MS, membersKey, readMembers, type MemberRow } from './workspace-members';
import {
  approveMembers,
  ensureEpoch,
  isRotator,
  syncWorkspaceKeys,
  withComputedFingerprints,
  type KeyContext,
  type MemberToApprove,
  type RoleOf,
  type TrustResult,
} from './workspace-keys';

export const WORKSPACE_KEYS_FRESH_MS = 30_000;
export const WORKSPACE_KEYS_REFETCH_MS = 600_000;

export const workspaceKeysKey = (workspaceId: string, userId: string, unlocked: boolean) =>
  [E2EE_QUERY_ROOT, 'workspace', getServerUrl() ?? '', workspaceId, userId, unlocked ? 'unlocked' : 'locked'] as const;

export interface WorkspaceKeysOptions {
  workspaceId: string;
  /** A server workspace with sync enabled. */
  synced: boolean;
  /** Read-only for this user: such a user never rotates or approves. */
  readOnly: boolean;
  /** The workspace's sync connection, whose index document announces key changes. */
  connection: SyncConnection | null;
  /** Stand-ins for tests; the application's calls, key store and channel otherwise. */
  calls?: WorkspaceE2eeCalls;
  store?: DeviceKeyStore;
  channel?: E2eeChannel;
  listMembers?: (workspaceId: string) => Promise<MemberRow[]>;
}

export interface WorkspaceKeysData {
  view: WorkspaceE2eeView;
  /** The waiting and the keyholders, each with the fingerprint this device computed from their listed key. */
  waiting: WaitingMember[];
  keyholderKeys: ListedKey[];
  trust: TrustResult | null;
  added: number;
}

export interface WorkspaceKeys {
  available: boolean;
  unlocked: boolean;
  view: WorkspaceE2eeView | null;
  isLoading: boolean;
  isKeyholder: boolean;
  canApprove: boolean;
  waiting: WaitingMember[];
  keyholderKeys: ListedKey[];
  trust: TrustResult | null;
  /** The member list roles are read from (also for names), empty until it loaded. */
  members: MemberRow[];
  approve(members: readonly MemberToApprove[]): Promise<number>;
  ensureEpoch(): Promise<{ epoch: number; key: CryptoKey }>;
  refetch(): void;
}

const isKeyAnnouncement = (payload: string) => {
  try {
    return (JSON.parse(payload) as { type?: unknown } | null)?.type === 'e2ee';
  } catch {
    return false;
  }
};

export function useWorkspaceKeys(options: WorkspaceKeysOptions): WorkspaceKeys {
  const { workspaceId, synced, readOnly, connection } = options;
  const info = useServerInfo();
  const session = useSession();
  const userId = session.data?.user?.id ?? '';
  const available = info.data?.features?.e2ee === true && synced && userId !== '';
  const store = options.store ?? deviceKeyStore();
  const channel = options.channel ?? e2eeChannel();
  const device = useDeviceEntry(available ? userId : null, { store, channel });
  const record = useQuery({ queryKey: e2eeRecordKey(userId), queryFn: getMyKey, staleTime: E2EE_RECORD_FRESH_MS, retry: false, enabled: available });
  const known = device.status === 'success' && record.status === 'success';
  // An entry left from an older key pair (reset on another device) would grant and anchor with the wrong key.
  const entry = known && device.data && device.data.publicKey === record.data?.publicKey ? device.data : null;
  const unlocked = entry !== null;
  const calls = useMemo(() => options.calls ?? workspaceE2eeCalls(workspaceId), [options.calls, workspaceId]);
  const listMembers = options.listMembers ?? readMembers;

  const members = useQuery({
    queryKey: membersKey(workspaceId),
    queryFn: () => listMembers(workspaceId),
    staleTime: MEMBERS_FRESH_MS,
    retry: false,
    enabled: available,
  });
  const roleOf = useCallback<RoleOf>((id) => members.data?.find((m) => m.userId === id)?.role, [members.data]);

  const ctx = useMemo<KeyContext | null>(
    () => (entry && available ? { repo: calls, store, accountId: userId, workspaceId, account: { privateKey: entry.privateKey, publicKey: entry.publicKey } } : null),
    [entry, available, calls, store, userId, workspaceId],
  );

  const query = useQuery({
    queryKey: workspaceKeysKey(workspaceId, userId, unlocked),
    queryFn: async (): Promise<WorkspaceKeysData> => {
      let view: WorkspaceE2eeView;
      let trust: TrustResult | null = null;
      let added = 0;
      if (ctx) {
        ({ view, trust, added } = await syncWorkspaceKeys(ctx, roleOf, { rotate: !readOnly }));
        if (added > 0) channel.post({ type: 'keys-updated', accountId: userId, workspaceId });
      } else {
        view = await calls.getWorkspaceE2ee();
      }
      const [waiting, keyholderKeys] = await Promise.all([withComputedFingerprints(view.waiting), withComputedFingerprints(view.keyholderKeys)]);
      return { view, waiting, keyholderKeys, trust, added };
    },
    enabled: available && known && members.isSuccess,
    staleTime: WORKSPACE_KEYS_FRESH_MS,
    refetchOnWindowFocus: true,
    refetchInterval: WORKSPACE_KEYS_REFETCH_MS,
    retry: false,
  });

  const client = useQueryClient();
  const key = workspaceKeysKey(workspaceId, userId, unlocked);
  const keyText = JSON.stringify(key);
  const refetch = useCallback(() => {
    void client.refetchQueries({ queryKey: JSON.parse(keyText) as unknown[] });
  }, [client, keyText]);

  useEffect(() => {
    if (!available || !connection) return;
    return connection.onDocMessage(indexDocName(workspaceId), (payload) => {
      if (isKeyAnnouncement(payload)) refetch();
    });
  }, [available, connection, workspaceId, refetch]);

  useEffect(() => {
    if (!available) return;
    const unlockedKey = workspaceKeysKey(workspaceId, userId, true);
    return channel.subscribe((message) => {
      if (message.accountId !== userId) return;
      if (message.type === 'locked') {
        // What was read while unlocked names keys the lock just removed: the next unlock must take them again. Only
        // marked, never run now: a run with the old account key would put them back on a locked device.
        void client.invalidateQueries({ queryKey: unlockedKey, exact: true, refetchType: 'none' });
      } else if (message.type === 'unlocked') {
        void client.invalidateQueries({ queryKey: unlockedKey, exact: true, refetchType: 'none' });
        refetch();
      } else if (message.workspaceId !== workspaceId) refetch();
    });
  }, [available, channel, client, userId, workspaceId, refetch]);

  const data = query.data ?? null;
  const view = data?.view ?? null;
  return {
    available,
    unlocked,
    view,
    isLoading: available && (query.isLoading || members.isLoading),
    isKeyholder: view !== null && view.keyholders.includes(userId),
    canApprove: view !== null && ctx !== null && !readOnly && isRotator(view, userId, roleOf),
    waiting: data?.waiting ?? [],
    keyholderKeys: data?.keyholderKeys ?? [],
    trust: data?.trust ?? null,
    members: members.data ?? [],
    async approve(list) {
      if (!ctx) throw new Error(UNLOCK_FIRST);
      const current = view ?? (await calls.getWorkspaceE2ee());
      const added = await approveMembers(ctx, current, list);
      refetch();
      return added;
    },
    async ensureEpoch() {
      if (!ctx) throw new Error(UNLOCK_FIRST);
      const { epoch, key: epochKey } = await ensureEpoch(ctx);
      refetch();
      return { epoch, key: epochKey };
    },
    refetch,
  };
}
