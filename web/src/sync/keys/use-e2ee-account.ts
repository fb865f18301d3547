// The signed-in account's encryption state for any screen: the server's record (query "e2ee", "me", server,
// user), this device's entry (re-read whenever a tab reports an unlock or a lock of the account), and the flows.
import { useCallback, useEffect, useMemo, useState } from 'react';
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { getServerUrl } from '../../session/connection';
import { useServerInfo, useSession } from '../../session/use-session';
import { getMyKey, type AccountKeyRecord } from './account-record';
import { accountActions, type AccountActions } from './account-actions';
import { accountState, type E2eeAccountState, type Read } from './account-state';
import { deviceKeyStore, type DeviceAccountEntry, type DeviceKeyStore } from './device-key-store';
import { e2eeChannel, type E2eeChannel } from './e2ee-channel';

export const E2EE_QUERY_ROOT = 'e2ee';
export const E2EE_RECORD_FRESH_MS = 60_000;

export const e2eeRecordKey = (userId: string) => [E2EE_QUERY_ROOT, 'me', getServerUrl() ?? '', userId] as const;

export interface E2eeAccount extends AccountActions {
  enabled: boolean;
  state: E2eeAccountState;
  record: AccountKeyRecord | null;
  retry(): void;
}

/** This device's entry for the account, read again whenever a tab reports an unlock or a lock of it. */
export function useDeviceEntry(
  accountId: string | null,
  { store = deviceKeyStore(), channel = e2eeChannel() }: { store?: DeviceKeyStore; channel?: E2eeChannel } = {},
): Read<DeviceAccountEntry | null> {
  const [entry, setEntry] = useState<{ accountId: string | null; read: Read<DeviceAccountEntry | null> }>({ accountId: null, read: { status: 'pending' } });
  useEffect(() => {
    if (!accountId) return;
    let live = true;
    const read = () => {
      store
        .getAccount(accountId)
        .catch(() => null)
        .then((data) => live && setEntry({ accountId, read: { status: 'success', data } }));
    };
    read();
    const stop = channel.subscribe((message) => {
      if (message.accountId === accountId && message.type !== 'keys-updated') read();
    });
    return () => {
      live = false;
      stop();
    };
  }, [accountId, store, channel]);
  return entry.accountId === accountId ? entry.read : { status: 'pending' };
}

export function useE2eeAccount(options: { iterations?: number } = {}): E2eeAccount {
  const info = useServerInfo();
  const session = useSession();
  const user = session.data?.user ?? null;
  const enabled = info.data?.features?.e2ee === true && user !== null;
  const client = useQueryClient();
  const query = useQuery({
    queryKey: e2eeRecordKey(user?.id ?? ''),
    queryFn: getMyKey,
    staleTime: E2EE_RECORD_FRESH_MS,
    retry: false,
    enabled,
  });
  const device = useDeviceEntry(enabled ? user.id : null);
  const recordRead: Read<AccountKeyRecord | null> = query.status === 'success' ? { status: 'success', data: query.data } : { status: query.status };
  const record = query.data ?? null;
  const refetch = useCallback(() => client.refetchQueries({ queryKey: [E2EE_QUERY_ROOT] }), [client]);

  const actions = useMemo(() => {
    const base = accountActions({ userId: user?.id ?? null, record, store: deviceKeyStore(), channel: e2eeChannel(), iterations: options.iterations });
    const refetching = <A extends unknown[], R>(run: (...args: A) => Promise<R>) => async (...args: A) => {
      const result = await run(...args);
      await refetch();
      return result;
    };
    return {
      ...base,
      setup: refetching(base.setup),
      changePassphrase: refetching(base.changePassphrase),
      newRecoveryKey: refetching(base.newRecoveryKey),
      reset: refetching(base.reset),
    };
  }, [user?.id, record, options.iterations, refetch]);

  return {
    enabled,
    state: enabled ? accountState(recordRead, device) : 'loading',
    record,
    retry: () => void query.refetch(),
    ...actions,
  };
}
