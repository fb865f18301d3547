// Message shapes exchanged with the data worker, as this client needs them.
export interface StorageConnection {
  url: string;
  secret: string;
  transport: string;
  mode: string;
}

export interface MirrorStatus {
  state: 'off' | 'on' | 'copying' | 'retrying' | 'stopped';
  error: string | null;
  problem: string | null;
  saveError: boolean;
}

export interface StoreInit {
  storeId?: string;
  mirror?: StorageConnection;
  noopfs?: true;
}

export type OpenResult = { ok: true } | { ok: false; reason: string; error: string };
export type ProbeResult = { ok: true; storeId?: string } | { ok: false; reason: string };
export type StoreIdCheck = 'ok' | 'evicted' | 'transient';

export interface WorkerRequest {
  id: number;
  op: string;
  args: unknown[];
}

export type WorkerReply = { id: number; result: unknown } | { id: number; error: string };

export type WorkerEvent =
  | { event: 'restore'; rows: number; bytes: number }
  | { event: 'mirror'; status: MirrorStatus }
  | { event: 'links'; workspaceId: string; seq: number };
