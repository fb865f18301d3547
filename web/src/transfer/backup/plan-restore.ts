// Turning a verified backup into what the store writes: the same workspace, or a copy under a new id.
import * as Y from 'yjs';
import { formatDocName, parseDocName, type DocName } from '../../model/doc-name';
import { nodesMap, settingsMap } from '../../model/node-record';
import { BackupError, damaged } from './backup-error';
import type { RestorePlan } from '../../store/worker/doc-store';
import type { VerifiedBackup } from './read-backup';

export type { RestorePlan };

type Doc = { name: string; state: Uint8Array };

function clockSum(state: Uint8Array): number {
  try {
    let sum = 0;
    for (const clock of Y.decodeStateVector(Y.encodeStateVectorFromUpdate(state)).values()) sum += clock;
    return sum;
  } catch {
    return -1;
  }
}

/** Gives the local user the person's own document of the backup, so their sidebar and favourites come along. */
export function remapUserDocs(docs: Doc[], workspaceId: string, localUserId?: string): Doc[] {
  if (!localUserId) return docs;
  const users = docs.filter((doc) => parseDocName(doc.name).kind === 'user');
  const own = formatDocName({ kind: 'user', workspaceId, userId: localUserId });
  if (!users.length || users.some((doc) => doc.name === own)) return docs;
  if (users.length === 1) return docs.map((doc) => (doc === users[0] ? { name: own, state: doc.state } : doc));
  const fullest = users.reduce((best, doc) => (clockSum(doc.state) > clockSum(best.state) ? doc : best));
  return [...docs, { name: own, state: fullest.state }];
}

/** Credits the nodes one user created to another; the number of nodes changed. */
export function reassignCreatedBy(index: Y.Doc, fromUserId: string, toUserId: string): number {
  let changed = 0;
  index.transact(() => {
    for (const node of nodesMap(index).values()) {
      if (node instanceof Y.Map && node.get('createdBy') === fromUserId) {
        node.set('createdBy', toUserId);
        changed++;
      }
    }
  });
  return changed;
}

function renamedIndex(state: Uint8Array, name: string): Uint8Array {
  const doc = new Y.Doc();
  try {
    Y.applyUpdate(doc, state);
    settingsMap(doc).set('name', name);
    return Y.encodeStateAsUpdate(doc);
  } catch {
    throw damaged('the index document cannot be read.');
  } finally {
    doc.destroy();
  }
}

export function planRestore(
  backup: VerifiedBackup,
  mode: 'replace' | 'copy',
  newId: () => string,
  localUserId?: string,
): RestorePlan {
  const { id, name } = backup.manifest.workspace;
  if (mode === 'replace') {
    return { workspaceId: id, name, docs: remapUserDocs(backup.docs, id, localUserId), blobs: backup.blobs, replace: true };
  }
  const sealed = backup.docs.filter((doc) => {
    const kind = parseDocName(doc.name).kind;
    return kind === 'epage' || kind === 'edb';
  }).length;
  if (sealed) {
    throw new BackupError(
      'sealed',
      `This backup has ${sealed} encrypted ${sealed === 1 ? 'page' : 'pages'}. Restore it over the original workspace, or decrypt them before backing up.`,
    );
  }
  const workspaceId = newId();
  const copyName = `${name} (restored)`;
  const docs = backup.docs.map((doc) => {
    const parsed = { ...parseDocName(doc.name), workspaceId } as DocName;
    const state = parsed.kind === 'index' ? renamedIndex(doc.state, copyName) : doc.state;
    return { name: formatDocName(parsed), state };
  });
  return {
    workspaceId,
    name: copyName,
    docs: remapUserDocs(docs, workspaceId, localUserId),
    blobs: backup.blobs,
    replace: false,
  };
}
