// One status for a whole workspace out of the many per-document states, and the words the interface shows for it.
import type { SyncStatus } from '../session/use-session';

export type { SyncStatus };

export interface StatusInputs {
  unauthorized: boolean;
  tooOld: boolean;
  online: boolean;
  connected: boolean;
  /** Documents over the size limit. */
  errors: number;
  /** A background pass runs, or an attached document has not synced or holds unacknowledged changes. */
  busy: boolean;
  /** Socket disconnects since the last connect. */
  failures: number;
}

/** Decided in this order: the account, the network, then the socket. */
export function syncStatus(inputs: StatusInputs): SyncStatus {
  if (inputs.unauthorized) return 'unauthorized';
  if (inputs.tooOld) return 'tooOld';
  if (!inputs.online) return 'offline';
  if (inputs.connected) {
    if (inputs.errors > 0) return 'error';
    return inputs.busy ? 'syncing' : 'synced';
  }
  // The first connect is still under way until it has failed once.
  return inputs.failures === 0 ? 'connecting' : 'offline';
}

export type StatusTone = 'ok' | 'busy' | 'idle' | 'warn' | 'danger';

export interface StatusLabel {
  label: string;
  tone: StatusTone;
  /** The label leads to the sync settings. */
  opensSync: boolean;
}

export interface LabelInputs {
  pending: number;
  progress: { done: number; total: number } | null;
}

export function syncStatusLabel(status: SyncStatus, { pending, progress }: LabelInputs): StatusLabel {
  switch (status) {
    case 'synced':
      return { label: 'Synced', tone: 'ok', opensSync: false };
    case 'syncing': {
      const n = Math.max(progress ? Math.max(progress.total - progress.done, 0) : 0, pending);
      const label = n === 0 ? 'Syncing…' : `Syncing ${n} ${n === 1 ? 'page' : 'pages'}…`;
      return { label, tone: 'busy', opensSync: false };
    }
    case 'connecting':
      return { label: 'Connecting…', tone: 'idle', opensSync: false };
    case 'offline':
      return { label: 'Offline: changes are saved on this device', tone: 'warn', opensSync: false };
    case 'unauthorized':
      return { label: 'Sign in again to sync', tone: 'warn', opensSync: false };
    case 'tooOld':
      return { label: 'Update to keep syncing', tone: 'warn', opensSync: false };
    case 'error':
      return { label: "Some pages can't sync", tone: 'danger', opensSync: true };
  }
}
