// A new workspace on this device: its registry entry, on the server too when asked, then the starter tree and the
// welcome page's content in its index and page documents, written before the workspace screen opens them. Server
// trouble leaves a local workspace; when the documents cannot be written, the entry goes again: a listed workspace
// without its documents would open empty.
import { createDocManager, type DocManager } from '../documents/doc-manager';
import { parkDocManager, takeFailedWrites } from '../documents/manager-registry';
import { applyStarter } from '../documents/starter';
import { applyStarterCanvas } from '../canvas/starter-canvas';
import type { DocumentStore } from '../documents/store-port';
import type { LocalWorkspace, WorkspaceRegistry } from '../documents/workspace-registry';
import { markdownToBlocks } from '../editor/convert';
import { pageFragment, writeFragment } from '../editor/schema';
import { confirmStoreMarker } from '../store/client/store-marker';
import type { ServerWorkspace } from './server-workspaces';

export const DEFAULT_WORKSPACE_NAME = 'My Notes';

export interface CreatedWorkspace {
  workspace: LocalWorkspace;
  welcomePageId: string | null;
  onServer: boolean;
}

export interface CreateWorkspaceInput {
  store: DocumentStore;
  registry: Pick<WorkspaceRegistry, 'createWorkspace' | 'ensureLocalUser' | 'removeWorkspaces' | 'setServer' | 'setAccess'>;
  name: string;
  template?: string;
  /** Creates the workspace on the server as well, for this account. */
  server?: { accountId: string; create: (body: { id: string; name: string }) => Promise<ServerWorkspace> };
  createManager?: (workspaceId: string) => DocManager;
  /** Asks the browser to keep its storage, once the new workspace is saved. */
  askPersistence?: () => void;
  /** Records the local store as healthy; the store marker by default. */
  markHealthy?: () => void;
}

async function putOnServer(input: CreateWorkspaceInput, entry: LocalWorkspace): Promise<LocalWorkspace | null> {
  if (!input.server) return null;
  try {
    const created = await input.server.create({ id: entry.id, name: entry.name });
    await input.registry.setServer(entry.id, { accountId: input.server.accountId });
    await input.registry.setAccess(entry.id, { role: created.role });
    return { ...entry, server: true, accountId: input.server.accountId, role: created.role };
  } catch (error) {
    console.warn('The new workspace stays on this device', entry.id, error);
    return null;
  }
}

export async function createWorkspaceWithContent(input: CreateWorkspaceInput): Promise<CreatedWorkspace> {
  const name = input.name.trim() || DEFAULT_WORKSPACE_NAME;
  const localUser = await input.registry.ensureLocalUser();
  let workspace = await input.registry.createWorkspace(name);
  (input.markHealthy ?? confirmStoreMarker)();
  const onServer = await putOnServer(input, workspace);
  if (onServer) workspace = onServer;
  const userId = onServer ? onServer.accountId! : localUser.id;
  const manager = input.createManager?.(workspace.id) ?? createDocManager({ store: input.store, workspaceId: workspace.id });
  let welcomePageId: string | null = null;
  try {
    const index = await manager.openIndex();
    const starter = applyStarter(index.doc, input.template ?? 'para', { workspaceName: name, userId });
    welcomePageId = starter.welcomePageId;
    if (starter.welcomePageId && starter.welcomeMarkdown) {
      const page = await manager.openPage(starter.welcomePageId);
      writeFragment(pageFragment(page.doc), markdownToBlocks(starter.welcomeMarkdown), 'editor-seed');
      page.release();
    }
    if (starter.welcomeCanvasId) {
      const canvas = await manager.openPage(starter.welcomeCanvasId);
      applyStarterCanvas(canvas.doc, userId);
      canvas.release();
    }
    index.release();
    if (!(await manager.flush())) throw new Error("The new workspace couldn't be saved on this device.");
  } catch (error) {
    manager.destroy();
    // The manager's last writes run on; what they cannot store belongs to no listed workspace, so it is not kept.
    void manager.flush().finally(() => takeFailedWrites(input.store, workspace.id));
    try {
      await input.registry.removeWorkspaces([workspace.id]);
    } catch (removal) {
      console.error('The entry of a workspace that could not be saved stays listed', workspace.id, removal);
    }
    throw error;
  }
  parkDocManager(workspace.id, manager);
  input.askPersistence?.();
  return { workspace, welcomePageId, onServer: onServer !== null };
}
