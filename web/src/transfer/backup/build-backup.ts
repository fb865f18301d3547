// Building a backup archive from a store: every document of the workspace as its encoded state, the blobs they refer
// to (as many as the file mode allows), and the manifest last.
import * as Y from 'yjs';
import { sha256Hex } from '../../model/blob-ref';
import { indexDocName, parseDocName, workspacePrefix } from '../../model/doc-name';
import { WORKSPACES_KEY } from '../../model/names/meta-keys';
import { nodesMap, settingsMap } from '../../model/node-record';
import { ZipWriter } from '../zip-writer';
import { BACKUP_FILES_LIMIT, BACKUP_MAX_BYTES, BACKUP_MAX_ENTRIES } from './limits';
import {
  BACKUP_FORMAT,
  BACKUP_VERSION,
  MANIFEST_FILE,
  type BackupManifest,
  type ManifestBlob,
  type OmittedBlob,
} from './manifest';

/** What the builder reads: the worker's document store, the page's memory store, or a stub. */
export interface BackupSource {
  listDocs(prefix: string): string[] | Promise<string[]>;
  loadDoc(name: string): Uint8Array | null | Promise<Uint8Array | null>;
  getBlob(hash: string): { mime: string; data: Uint8Array } | null | Promise<{ mime: string; data: Uint8Array } | null>;
  blobInfo(hash: string): { mime: string; size: number } | null | Promise<{ mime: string; size: number } | null>;
  getMeta(key: string): unknown;
}

export type BackupFileMode = 'auto' | 'full' | 'partial';

export interface BackupOptions {
  onProgress?(done: number, total: number): void;
  files?: { mode: BackupFileMode; keep?: string[] };
  maxFilesBytes?: number;
  /** When the build started; the clock by default. */
  now?: number;
  /** Lets other work run; a macrotask by default. */
  pause?(): Promise<void>;
  /** Milliseconds for the pause rhythm; the clock by default. */
  clock?(): number;
}

export type BackupResult =
  | { kind: 'backup'; blob: Blob; omitted: { count: number; bytes: number } }
  | { kind: 'too-large'; totalBytes: number; totalCount: number; keepBytes: number; keepCount: number };

const PAUSE_EVERY_MS = 8;
const BLOB_REF = /blob:([0-9a-f]{64})/g;

/** Every "blob:" + 64 hex digits in the state read as Latin-1; encrypted-blob references end the same way. */
export function collectBlobRefs(state: Uint8Array, found: Set<string> = new Set()): Set<string> {
  let text = '';
  for (let i = 0; i < state.length; i += 8192) {
    text += String.fromCharCode(...state.subarray(i, i + 8192));
  }
  for (const match of text.matchAll(BLOB_REF)) found.add(match[1]);
  return found;
}

/** "norvane-{slug}-{YYYY}-{MM}-{DD}.zqbackup", by the local date. */
export function backupFileName(workspaceName: string, date: Date, incomplete: boolean): string {
  const slug =
    workspaceName
      .normalize('NFD')
      .replace(/\p{M}/gu, '')
      .toLowerCase()
      .replace(/[^a-z0-9]+/g, '-')
      .replace(/^-+|-+$/g, '')
      .slice(0, 40)
      .replace(/-+$/, '') || 'workspace';
  const pad = (n: number) => String(n).padStart(2, '0');
  const day = `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
  return `norvane-${slug}-${day}${incomplete ? '-incomplete' : ''}.zqbackup`;
}

/** A source that also holds in-memory states: listed under their prefix, merged into the stored ones. */
export function withExtraDocs(source: BackupSource, extra: { name: string; state: Uint8Array }[]): BackupSource {
  const byName = new Map<string, Uint8Array[]>();
  for (const { name, state } of extra) byName.set(name, [...(byName.get(name) ?? []), state]);
  return {
    ...source,
    listDocs: async (prefix) => {
      const names = new Set(await source.listDocs(prefix));
      for (const name of byName.keys()) if (name.startsWith(prefix)) names.add(name);
      return [...names].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
    },
    loadDoc: async (name) => {
      const stored = await source.loadDoc(name);
      const more = byName.get(name);
      if (!more) return stored;
      try {
        return Y.mergeUpdates(stored ? [stored, ...more] : more);
      } catch {
        try {
          return Y.mergeUpdates(more);
        } catch {
          return stored;
        }
      }
    },
    getBlob: (hash) => source.getBlob(hash),
    blobInfo: (hash) => source.blobInfo(hash),
    getMeta: (key) => source.getMeta(key),
  };
}

const EMPTY_SOURCE: BackupSource = {
  listDocs: () => [],
  loadDoc: () => null,
  getBlob: () => null,
  blobInfo: () => null,
  getMeta: () => undefined,
};

/** The documents still in memory, when the store that held the rest is gone. */
export function buildBackupFromMemory(
  extra: { name: string; state: Uint8Array }[],
  workspaceId: string,
  options: BackupOptions = {},
): Promise<BackupResult> {
  return buildBackup(withExtraDocs(EMPTY_SOURCE, extra), workspaceId, options);
}

function encryptedPlainNames(index: Uint8Array, workspaceId: string): Set<string> {
  const names = new Set<string>();
  const doc = new Y.Doc();
  try {
    Y.applyUpdate(doc, index);
    for (const [id, node] of nodesMap(doc)) {
      if (!(node instanceof Y.Map) || node.get('encrypted') !== true) continue;
      const kind = node.get('kind') === 'database' ? 'db' : 'page';
      names.add(`${workspacePrefix(workspaceId)}${kind}:${id}`);
    }
  } catch {
    // An unreadable index hides nothing.
  }
  return names;
}

function workspaceName(meta: unknown, index: Uint8Array, workspaceId: string): string {
  if (Array.isArray(meta)) {
    const entry = meta.find((item) => item && typeof item === 'object' && item.id === workspaceId);
    if (entry && typeof entry.name === 'string') return entry.name;
  }
  try {
    const doc = new Y.Doc();
    Y.applyUpdate(doc, index);
    const name = settingsMap(doc).get('name');
    if (typeof name === 'string' && name) return name;
  } catch {
    // fall through to the id
  }
  return workspaceId;
}

function pacer(options: BackupOptions): () => Promise<void> {
  const clock = options.clock ?? (() => performance.now());
  const pause = options.pause ?? (() => new Promise<void>((resolve) => setTimeout(resolve, 0)));
  let last = clock();
  return async () => {
    if (clock() - last < PAUSE_EVERY_MS) return;
    await pause();
    last = clock();
  };
}

export async function buildBackup(
  source: BackupSource,
  workspaceId: string,
  options: BackupOptions = {},
): Promise<BackupResult> {
  const createdAt = options.now ?? Date.now();
  const maybePause = pacer(options);
  const names = await source.listDocs(workspacePrefix(workspaceId));
  const indexName = indexDocName(workspaceId);
  if (!names.includes(indexName)) throw new Error('That workspace does not exist on this device.');
  const index = await source.loadDoc(indexName);
  const plainCopies = index ? encryptedPlainNames(index, workspaceId) : new Set<string>();
  const manifest: BackupManifest = {
    format: BACKUP_FORMAT,
    version: BACKUP_VERSION,
    app: 'Norvane',
    createdAt,
    workspace: { id: workspaceId, name: '' },
    docs: [],
    blobs: [],
  };
  const writer = new ZipWriter();
  const refs = new Set<string>();
  const docEntries: { file: string; state: Uint8Array }[] = [];
  let docBytes = 0;
  for (let i = 0; i < names.length; i++) {
    const name = names[i];
    if (!plainCopies.has(name)) {
      const state = await source.loadDoc(name);
      if (state) {
        const file = `docs/${manifest.docs.length}.bin`;
        manifest.docs.push({ name, file, bytes: state.length, sha256: await sha256Hex(state) });
        docEntries.push({ file, state });
        docBytes += state.length;
        collectBlobRefs(state, refs);
      }
    }
    options.onProgress?.(i + 1, names.length);
    await maybePause();
  }
  manifest.workspace.name = workspaceName(source.getMeta(WORKSPACES_KEY), index ?? new Uint8Array(), workspaceId);

  const known: (OmittedBlob & { mime: string })[] = [];
  for (const hash of [...refs].sort()) {
    const info = await source.blobInfo(hash);
    if (info) known.push({ hash, mime: info.mime, size: info.size });
  }
  const knownByHash = new Map(known.map((blob) => [blob.hash, blob]));
  const keep = [...new Set(options.files?.keep ?? [])].filter((hash) => knownByHash.has(hash)).sort();
  const keepBytes = keep.reduce((sum, hash) => sum + knownByHash.get(hash)!.size, 0);
  const totalBytes = known.reduce((sum, blob) => sum + blob.size, 0);
  const mode = options.files?.mode ?? 'auto';
  const limit = options.maxFilesBytes ?? BACKUP_FILES_LIMIT;
  const tooLarge = (): BackupResult => ({
    kind: 'too-large',
    totalBytes,
    totalCount: known.length,
    keepBytes,
    keepCount: keep.length,
  });

  let chosen: typeof known;
  if (mode === 'auto' && totalBytes > limit) return tooLarge();
  if (mode === 'partial') {
    const picked = new Set(keep);
    let used = keepBytes;
    for (const blob of known) {
      if (picked.has(blob.hash) || used + blob.size > limit) continue;
      picked.add(blob.hash);
      used += blob.size;
    }
    chosen = known.filter((blob) => picked.has(blob.hash));
  } else {
    chosen = known;
  }
  // Whatever the mode, the archive stays within what every reader accepts.
  const chosenBytes = chosen.reduce((sum, blob) => sum + blob.size, 0);
  if (docBytes + chosenBytes > BACKUP_MAX_BYTES || docEntries.length + chosen.length + 1 > BACKUP_MAX_ENTRIES) {
    return tooLarge();
  }

  for (const { file, state } of docEntries) writer.add(file, state, { compress: true });
  const chosenSet = new Set(chosen.map((blob) => blob.hash));
  const omitted: OmittedBlob[] = known
    .filter((blob) => !chosenSet.has(blob.hash))
    .map(({ hash, mime, size }) => ({ hash, mime, size }));
  const written: ManifestBlob[] = [];
  for (const blob of chosen) {
    const stored = await readBlob(source, blob.hash);
    if (!stored) {
      omitted.push({ hash: blob.hash, mime: blob.mime, size: blob.size });
    } else {
      const file = `blobs/${blob.hash}`;
      writer.add(file, stored.data, { compress: false });
      written.push({ hash: blob.hash, mime: stored.mime, size: stored.data.length, file });
    }
    await maybePause();
  }
  manifest.blobs = written;
  omitted.sort((a, b) => (a.hash < b.hash ? -1 : a.hash > b.hash ? 1 : 0));
  if (omitted.length) manifest.omitted = omitted;
  writer.add(MANIFEST_FILE, JSON.stringify(manifest, null, 2), { compress: true });
  return {
    kind: 'backup',
    blob: writer.toBlob(),
    omitted: { count: omitted.length, bytes: omitted.reduce((sum, blob) => sum + blob.size, 0) },
  };
}

async function readBlob(source: BackupSource, hash: string): Promise<{ mime: string; data: Uint8Array } | null> {
  try {
    return await source.getBlob(hash);
  } catch {
    return null;
  }
}

/** Whether a document name is of kind page, for summaries. */
export function isPageDocName(name: string): boolean {
  try {
    return parseDocName(name).kind === 'page';
  } catch {
    return false;
  }
}
