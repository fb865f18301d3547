// The account key state a screen shows, from the server's record and this device's entry.
import type { AccountKeyRecord } from './account-record';
import type { DeviceAccountEntry } from './device-key-store';

export type E2eeAccountState = 'loading' | 'error' | 'not-set-up' | 'locked' | 'unlocked';

export type Read<T> = { status: 'pending' } | { status: 'error' } | { status: 'success'; data: T };

export function accountState(record: Read<AccountKeyRecord | null>, device: Read<DeviceAccountEntry | null>): E2eeAccountState {
  if (record.status === 'pending' || device.status === 'pending') return 'loading';
  if (record.status === 'error') return 'error';
  if (!record.data) return 'not-set-up';
  // An entry left from an older key pair (a reset on another device) cannot open what the new one was given.
  return device.status === 'success' && device.data?.publicKey === record.data.publicKey ? 'unlocked' : 'locked';
}
