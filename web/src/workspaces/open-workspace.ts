// Opening a workspace's entry and documents for its screens: the local user and the list, the manager shared with
// the other screens, the index and user documents and the tree's undo manager.
import * as Y from 'yjs';
import { createDocManager, type DocHandle, type DocManager } from '../documents/doc-manager';
import { acquireDocManager, releaseDocManager } from '../documents/manager-registry';
import { ORIGIN_LOCAL } from '../documents/origins';
import type { DocumentStore, MetaStore } from '../documents/store-port';
import type { LocalWorkspace, WorkspaceRegistry } from '../documents/workspace-registry';
import { LAST_WORKSPACE_KEY } from '../model/names/meta-keys';
import { nodesMap, settingsMap } from '../model/node-record';
import { isSignedOut } from './reconcile';

/** What opening gives the provider: the documents and the entry, before access and the session are known. */
export interface OpenedValue {
  workspaceId: string;
  info: LocalWorkspace;
  docs: DocManager;
  indexDoc: Y.Doc;
  userDoc: Y.Doc;
  userId: string;
  signedOut: boolean;
  undo: Y.UndoManager;
}

export type OpenedState = { kind: 'missing' } | { kind: 'ready'; value: OpenedValue };

export interface OpenedWorkspace {
  state: OpenedState;
  close(): void;
}

/**
 * Opens the workspace's entry and documents as its screens use them. `isLive` false stops the opening between
 * steps; `close` gives back what was opened.
 */
export async function openWorkspace(
  store: DocumentStore & MetaStore,
  workspaces: WorkspaceRegistry,
  workspaceId: string,
  isLive: () => boolean = () => true,
): Promise<OpenedWorkspace> {
  let manager: DocManager | null = null;
  const handles: DocHandle[] = [];
  let undo: Y.UndoManager | null = null;
  const close = () => {
    undo?.destroy();
    handles.forEach((handle) => handle.release());
    if (manager) releaseDocManager(workspaceId, manager);
  };
  try {
    const [localUser, list] = await Promise.all([workspaces.ensureLocalUser(), workspaces.listWorkspaces()]);
    const info = list.find((entry) => entry.id === workspaceId);
    if (!info) return { state: { kind: 'missing' }, close };
    const userId = info.server && info.accountId ? info.accountId : localUser.id;
    const signedOut = info.server ? await isSignedOut(store) : false;
    if (!isLive()) return { state: { kind: 'missing' }, close };
    manager = acquireDocManager(store, workspaceId, createDocManager);
    const [index, user] = await Promise.all([manager.openIndex(), manager.openUser(userId)]);
    handles.push(index, user);
    if (!isLive()) return { state: { kind: 'missing' }, close };
    undo = new Y.UndoManager([nodesMap(index.doc), settingsMap(index.doc)], { trackedOrigins: new Set([ORIGIN_LOCAL]) });
    store.setMeta(LAST_WORKSPACE_KEY, workspaceId).catch(() => {});
    return { state: { kind: 'ready', value: { workspaceId, info, docs: manager, indexDoc: index.doc, userDoc: user.doc, userId, signedOut, undo } }, close };
  } catch (error) {
    close();
    throw error;
  }
}
