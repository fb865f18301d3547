// The import action behind the dialog: a new workspace is listed before anything of it is stored, so nothing stored
// is ever without its workspace; a folder import goes into the open workspace and flushes its document manager.
import * as Y from 'yjs';
import type { WorkspaceRegistry } from '../../documents/workspace-registry';
import { listFavorites, toggleFavorite } from '../../documents/user-doc';
import { formatDocName } from '../../model/doc-name';
import { executeImportPlan, type ExecuteOptions, type ImportResult, type ImportStore } from './execute-plan';
import type { ImportPlan } from './plan';

export const NO_OPEN_WORKSPACE = 'No open workspace to import into.';

export interface RunImportInput {
  store: ImportStore;
  workspaces: Pick<WorkspaceRegistry, 'createWorkspace' | 'ensureLocalUser'>;
  docs?: { flush(): Promise<boolean> };
  plan: ImportPlan;
  destination: 'new-workspace' | 'folder';
  name?: string;
  /** The open workspace, for a folder import. */
  workspaceId?: string;
  indexDoc?: Y.Doc;
  userDoc?: Y.Doc;
  userId?: string;
  signal?: AbortSignal;
  onProgress?: ExecuteOptions['onProgress'];
  locale?: string;
  /** Keeps the store marker fresh once a new workspace is listed. */
  refreshMarker?(): void;
  pause?: ExecuteOptions['pause'];
}

export async function runImport(input: RunImportInput): Promise<ImportResult> {
  const userId = input.userId ?? (await input.workspaces.ensureLocalUser()).id;
  const typed = input.name?.trim();
  const options: ExecuteOptions = { userId, locale: input.locale, signal: input.signal, onProgress: input.onProgress, pause: input.pause };
  if (input.destination === 'folder') {
    if (!input.workspaceId || !input.indexDoc) throw new Error(NO_OPEN_WORKSPACE);
    const result = await executeImportPlan(
      input.store,
      input.plan,
      { kind: 'folder', workspaceId: input.workspaceId, indexDoc: input.indexDoc, folderName: typed || input.plan.rootName || 'Imported notes' },
      { ...options, flushIndex: () => input.docs?.flush() ?? Promise.resolve(true) },
    );
    if (input.userDoc) {
      const known = new Set(listFavorites(input.userDoc));
      for (const id of result.favoriteIds ?? []) if (!known.has(id)) toggleFavorite(input.userDoc, id);
    }
    await input.docs?.flush();
    return result;
  }
  const name = typed || input.plan.rootName || 'Imported workspace';
  const entry = await input.workspaces.createWorkspace(name);
  input.refreshMarker?.();
  const result = await executeImportPlan(input.store, input.plan, { kind: 'new-workspace', workspaceName: name, workspaceId: entry.id }, options);
  if (result.favoriteIds?.length) {
    const userDoc = new Y.Doc();
    for (const id of result.favoriteIds) toggleFavorite(userDoc, id);
    await input.store.appendUpdates(formatDocName({ kind: 'user', workspaceId: entry.id, userId }), [Y.encodeStateAsUpdate(userDoc)]);
  }
  return result;
}
