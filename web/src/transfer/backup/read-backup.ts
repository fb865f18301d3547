// Reading a backup archive: the directory through the archive reader (with the backup's own limits), each entry's
// CRC, the manifest, then every document and blob against the manifest. Nothing is handed on before all of it holds.
import * as Y from 'yjs';
import { readPage } from '../../editor/schema/fragment';
import { sha256Hex } from '../../model/blob-ref';
import { indexDocName, parseDocName, type DocName } from '../../model/doc-name';
import { crc32 } from '../crc32';
import { TransferError } from '../transfer-error';
import { readZip, type ZipFile } from '../zip-reader';
import { BackupError, damaged } from './backup-error';
import { BACKUP_MAX_BYTES, BACKUP_MAX_ENTRIES } from './limits';
import { MANIFEST_FILE, parseManifest, type BackupManifest } from './manifest';

export interface BackupSummary {
  workspaceId: string;
  workspaceName: string;
  createdAt: number;
  pages: number;
  blobs: number;
  bytes: number;
  omitted: { count: number; bytes: number };
}

export interface VerifiedBackup {
  manifest: BackupManifest;
  docs: { name: string; state: Uint8Array }[];
  blobs: { hash: string; mime: string; data: Uint8Array }[];
}

const HASH = /^[0-9a-f]{64}$/;

function openArchive(bytes: Uint8Array, only?: (path: string) => boolean): ZipFile[] {
  try {
    return readZip(bytes, { maxEntries: BACKUP_MAX_ENTRIES, maxUncompressedBytes: BACKUP_MAX_BYTES, only });
  } catch (error) {
    if (error instanceof TransferError) {
      if (error.code === 'zip-too-large') throw damaged(`it unpacks to more than ${BACKUP_MAX_BYTES} bytes.`);
      if (error.code === 'zip-too-many-entries') throw damaged(`it holds more than ${BACKUP_MAX_ENTRIES} files.`);
      // The directory was read, but one entry's data is not what it says.
      if (error.entry !== undefined) throw damaged(`${error.entry} does not match its checksum.`);
    }
    throw new BackupError('not-a-backup', 'This file is not a Norvane backup. It could not be read as a zip archive.');
  }
}

function manifestText(files: ZipFile[]): string | null {
  const file = files.find((entry) => entry.path === MANIFEST_FILE);
  return file ? new TextDecoder().decode(file.data) : null;
}

async function asBytes(input: Uint8Array | Blob): Promise<Uint8Array> {
  return input instanceof Uint8Array ? input : new Uint8Array(await input.arrayBuffer());
}

function docKind(name: string): DocName['kind'] | null {
  try {
    return parseDocName(name).kind;
  } catch {
    return null;
  }
}

export async function readBackupSummary(input: Uint8Array | Blob): Promise<BackupSummary> {
  const files = openArchive(await asBytes(input), (path) => path === MANIFEST_FILE);
  const manifest = parseManifest(manifestText(files));
  const omitted = manifest.omitted ?? [];
  return {
    workspaceId: manifest.workspace.id,
    workspaceName: manifest.workspace.name,
    createdAt: manifest.createdAt,
    pages: manifest.docs.filter((doc) => docKind(doc.name) === 'page').length,
    blobs: manifest.blobs.length,
    bytes:
      manifest.docs.reduce((sum, doc) => sum + doc.bytes, 0) + manifest.blobs.reduce((sum, blob) => sum + blob.size, 0),
    omitted: { count: omitted.length, bytes: omitted.reduce((sum, blob) => sum + blob.size, 0) },
  };
}

/** The state applied to a fresh document; states in a backup are untrusted. */
function readState(state: Uint8Array): Y.Doc | null {
  const doc = new Y.Doc();
  try {
    Y.applyUpdate(doc, state);
    return doc;
  } catch {
    return null;
  }
}

function isValidPage(doc: Y.Doc): boolean {
  try {
    readPage(doc).check();
    return true;
  } catch {
    return false;
  }
}

export async function readBackup(input: Uint8Array | Blob): Promise<VerifiedBackup> {
  const files = openArchive(await asBytes(input));
  // The CRCs are those the directory walk read, so a test that cannot run is a file that cannot be read.
  for (const file of files) {
    if (crc32(file.data) !== file.crc) throw damaged(`${file.name} does not match its checksum.`);
  }
  const manifest = parseManifest(manifestText(files));
  const byPath = new Map(files.map((file) => [file.path, file.data]));
  const workspaceId = manifest.workspace.id;
  const seen = new Set<string>();
  const docs: VerifiedBackup['docs'] = [];
  for (const entry of manifest.docs) {
    const state = byPath.get(entry.file);
    if (!state) throw damaged(`${entry.file} is missing.`);
    if (state.length !== entry.bytes) throw damaged(`${entry.file} has the wrong size.`);
    let name: DocName;
    try {
      name = parseDocName(entry.name);
    } catch {
      throw damaged(`"${entry.name}" is not a document name.`);
    }
    if (name.workspaceId !== workspaceId) throw damaged(`${entry.name} belongs to another workspace.`);
    if (seen.has(entry.name)) throw damaged(`${entry.name} is listed twice.`);
    seen.add(entry.name);
    if (entry.sha256 !== undefined && (await sha256Hex(state)) !== entry.sha256) {
      throw damaged(`${entry.file} (${entry.name}) does not match its checksum.`);
    }
    const doc = readState(state);
    if (!doc) throw damaged(`${entry.file} (${entry.name}) cannot be read.`);
    if (name.kind === 'page' && !isValidPage(doc)) throw damaged(`${entry.file} (${entry.name}) is not a valid page.`);
    doc.destroy();
    docs.push({ name: entry.name, state });
  }
  if (!seen.has(indexDocName(workspaceId))) throw damaged('the workspace has no index document.');
  const blobs: VerifiedBackup['blobs'] = [];
  for (const entry of manifest.blobs) {
    const data = byPath.get(entry.file);
    if (!data) throw damaged(`${entry.file} is missing.`);
    if (data.length !== entry.size) throw damaged(`${entry.file} has the wrong size.`);
    if (!HASH.test(entry.hash) || (await sha256Hex(data)) !== entry.hash) {
      throw damaged(`${entry.file} does not match its checksum.`);
    }
    blobs.push({ hash: entry.hash, mime: entry.mime, data });
  }
  return { manifest, docs, blobs };
}
