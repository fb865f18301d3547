// The backup manifest, "manifest.json", the archive's last entry: UTF-8 JSON indented by two spaces, keys in this
// order:
//   format     "qbbackup"
//   version    2 (1 is read too)
//   app        "Norvane"
//   createdAt  milliseconds since the epoch when the build started
//   workspace  {id, name}
//   docs       [{name, file "docs/{n}.bin", bytes, sha256}]   the encoded state of each document, deflated
//   blobs      [{hash, mime, size, file "blobs/{hash}"}]    the bytes of each blob, stored
//   omitted    [{hash, mime, size}]                         only when blobs the documents use were left out
// A reader checks the manifest in the order of `checkManifest` and every entry against it before using any.
import { BackupError, damaged } from './backup-error';

export const BACKUP_FORMAT = 'qbbackup';
export const BACKUP_VERSION = 2;
export const MANIFEST_FILE = 'manifest.json';

export interface ManifestDoc {
  name: string;
  file: string;
  bytes: number;
  sha256?: string;
}

export interface ManifestBlob {
  hash: string;
  mime: string;
  size: number;
  file: string;
}

export interface OmittedBlob {
  hash: string;
  mime?: string;
  size: number;
}

export interface BackupManifest {
  format: typeof BACKUP_FORMAT;
  version: number;
  app: string;
  createdAt: number;
  workspace: { id: string; name: string };
  docs: ManifestDoc[];
  blobs: ManifestBlob[];
  omitted?: OmittedBlob[];
}

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);
const isText = (value: unknown): value is string => typeof value === 'string';
const isNumber = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);

export function parseManifest(text: string | null): BackupManifest {
  if (text === null) throw new BackupError('not-a-backup', 'This file is not a Norvane backup. It has no manifest.');
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    throw damaged('its manifest cannot be read.');
  }
  if (!isRecord(value) || value.format !== BACKUP_FORMAT) {
    throw new BackupError('not-a-backup', 'This file is not a Norvane backup.');
  }
  const version = value.version;
  if (!Number.isInteger(version) || (version as number) < 1) throw damaged('its format version is invalid.');
  if ((version as number) > BACKUP_VERSION) {
    throw new BackupError(
      'unsupported-version',
      `This backup was made by a newer version of Norvane (backup format ${version}). Update the app to restore it.`,
    );
  }
  const workspace = value.workspace;
  if (!isRecord(workspace) || !isText(workspace.id) || !isText(workspace.name)) {
    throw damaged('the workspace entry is invalid.');
  }
  if (!isNumber(value.createdAt)) throw damaged('the creation date is invalid.');
  if (!Array.isArray(value.docs)) throw damaged('the document list is invalid.');
  if (!Array.isArray(value.blobs)) throw damaged('the file list is invalid.');
  for (const doc of value.docs) {
    if (!isRecord(doc) || !isText(doc.name) || !isText(doc.file) || !isNumber(doc.bytes)) {
      throw damaged('a document entry is invalid.');
    }
  }
  for (const blob of value.blobs) {
    if (!isRecord(blob) || !isText(blob.hash) || !isText(blob.mime) || !isText(blob.file) || !isNumber(blob.size)) {
      throw damaged('a file entry is invalid.');
    }
  }
  if (value.omitted !== undefined) {
    if (!Array.isArray(value.omitted)) throw damaged('the list of left-out files is invalid.');
    for (const entry of value.omitted) {
      if (!isRecord(entry) || !isText(entry.hash) || !isNumber(entry.size)) {
        throw damaged('a left-out file entry is invalid.');
      }
    }
  }
  return value as unknown as BackupManifest;
}
