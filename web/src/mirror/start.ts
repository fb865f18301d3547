// The mirror's start decision: what the local store holds against what the native store holds, and how the two go
// on together (a new mirror, a full copy, a restore, in step, or no mirroring because of a mismatch).

import { decodeStoreState, type NativeStoreState } from './codec';
import { createMirrorEngine, type MirrorEngine } from './engine';
import { restoreFromNative, type RestoreProgress, type RestoreReport } from './restore';
import type { DbHandle } from '../store/worker/db-handle';
import { MirrorStartError, type MirrorStateAnswer } from '../store/worker/mirror-seam';
import { MIRROR_SEQ_KEY, MIRROR_STORE_KEY } from '../model/names/meta-keys';
import { newStoreId } from '../model/new-id';
import type { MirrorStatus } from '../store/protocol';
import { COPY_DUE_KEY } from './tables';
import type { MirrorTransport } from './transport';

export interface LocalMirrorState {
  storeId: string | null;
  seq: number;
  hasData: boolean;
  /** A session wrote here without reaching the native side: an equal seq does not mean in step. */
  copyDue: boolean;
}

export type MirrorMode = 'new' | 'copy' | 'restore' | 'on' | 'off';

export interface MirrorStartDecision {
  mode: MirrorMode;
  problem: 'foreign' | 'ahead' | null;
  text: string;
}

export interface MirrorStart {
  db: DbHandle;
  mirror: MirrorEngine | null;
  decision: MirrorStartDecision | null;
  restore: RestoreReport | null;
  status(): MirrorStatus;
}

const META_SQL = 'INSERT OR REPLACE INTO meta (key, value) VALUES (?, ?)';

export async function fetchNativeState(transport: MirrorTransport): Promise<NativeStoreState> {
  return decodeStoreState(await transport.call('mstate', new Uint8Array(0)));
}

function metaJson(plain: DbHandle, key: string): unknown {
  const row = plain.rows('SELECT value FROM meta WHERE key = ?', [key])[0];
  if (!row) return undefined;
  try {
    return JSON.parse(String(row[0]));
  } catch {
    return undefined;
  }
}

export function readLocalMirrorState(plain: DbHandle): LocalMirrorState {
  const storeId = metaJson(plain, MIRROR_STORE_KEY);
  const seq = Number(metaJson(plain, MIRROR_SEQ_KEY) ?? 0);
  const hasData = ['doc_snapshot', 'doc_update', 'blob'].some((table) => plain.rows(`SELECT 1 FROM ${table} LIMIT 1`).length > 0);
  const copyDue = metaJson(plain, COPY_DUE_KEY) === true;
  return { storeId: typeof storeId === 'string' ? storeId : null, seq: Number.isFinite(seq) ? seq : 0, hasData, copyDue };
}

const decision = (mode: MirrorMode, problem: MirrorStartDecision['problem'], text: string): MirrorStartDecision => ({ mode, problem, text });

export function decideMirrorStart(local: LocalMirrorState, native: NativeStoreState): MirrorStartDecision {
  if (local.storeId === null) {
    if (native.storeId === null) {
      return local.hasData ? decision('copy', null, 'notes without a copy: first full copy') : decision('new', null, 'first run');
    }
    if (local.hasData) return decision('off', 'foreign', "The app's copy belongs to another store than the notes on this device.");
    return decision('restore', null, `restore from ${native.storeId} at ${native.seq}`);
  }
  if (native.storeId === null) return decision('copy', null, 'native has no copy of this store');
  if (native.storeId !== local.storeId) return decision('off', 'foreign', "The app's copy belongs to another store.");
  if (native.seq === local.seq) {
    if (local.copyDue) return decision('copy', null, `written while the app's storage was unreachable (at ${local.seq})`);
    return decision('on', null, `in step at ${local.seq}`);
  }
  if (native.seq < local.seq) return decision('copy', null, `native behind (${native.seq} of ${local.seq})`);
  return decision('off', 'ahead', `The app's copy is newer than this store (${native.seq} against ${local.seq}).`);
}

export interface StartMirrorInput {
  plain: DbHandle;
  transport: MirrorTransport;
  nativeState: MirrorStateAnswer;
  onRestoreProgress?(progress: RestoreProgress): void;
  onStatus?(status: MirrorStatus): void;
}

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

const fixed = (status: MirrorStatus) => () => ({ ...status });

export async function startMirrorClient(input: StartMirrorInput): Promise<MirrorStart> {
  const { plain, transport } = input;
  const local = readLocalMirrorState(plain);

  if (!input.nativeState.ok) {
    const error = `Can't reach the app's storage: ${messageOf(input.nativeState.error)}`;
    // An empty store with nowhere to save it would lose everything written to it.
    if (local.storeId === null && !local.hasData) throw new MirrorStartError(error);
    // Nothing written in this session reaches the native side, and the mirror position does not move.
    plain.run(META_SQL, [COPY_DUE_KEY, 'true']);
    return { db: plain, mirror: null, decision: null, restore: null, status: fixed({ state: 'off', error, problem: 'unreachable', saveError: true }) };
  }
  const native = input.nativeState.value as NativeStoreState;

  const chosen = decideMirrorStart(local, native);
  if (chosen.mode === 'off') {
    return { db: plain, mirror: null, decision: chosen, restore: null, status: fixed({ state: 'off', error: chosen.text, problem: chosen.problem, saveError: false }) };
  }

  let storeId = local.storeId;
  let seq = local.seq;
  let restore: RestoreReport | null = null;
  if (chosen.mode === 'restore') {
    try {
      restore = await restoreFromNative(plain, transport, native, input.onRestoreProgress);
    } catch (error) {
      throw new MirrorStartError(`Couldn't restore your notes from the app's storage: ${messageOf(error)}`);
    }
    storeId = native.storeId;
    seq = native.seq;
  }
  if (storeId === null) {
    storeId = newStoreId();
    seq = 0;
    if (chosen.mode !== 'new') {
      plain.run(META_SQL, [MIRROR_STORE_KEY, JSON.stringify(storeId)]);
      plain.run(META_SQL, [MIRROR_SEQ_KEY, JSON.stringify(0)]);
    }
  }

  const mirror = createMirrorEngine({ plain, transport, storeId, seq, copy: chosen.mode === 'copy', onStatus: input.onStatus });
  // The first entry (seq 1) gives the empty native store its id.
  if (chosen.mode === 'new') mirror.db.run(META_SQL, [MIRROR_STORE_KEY, JSON.stringify(storeId)]);
  return { db: mirror.db, mirror, decision: chosen, restore, status: () => mirror.status() };
}
