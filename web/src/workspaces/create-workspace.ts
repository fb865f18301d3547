// A new workspace on this device: its registry entry, then the starter tree and the welcome page's content in its
// index and page documents, written before the workspace screen opens them. When they cannot be written, the entry
// goes again: a listed workspace without its documents would open empty.
import { createDocManager, type DocManager } from '../documents/doc-manager';
import { parkDocManager, takeFailedWrites } from '../documents/manager-registry';
import { applyStarter } from '../documents/starter';
import type { DocumentStore } from '../documents/store-port';
import type { WorkspaceRegistry } from '../documents/workspace-registry';
import { markdownToBlocks } from '../editor/convert';
import { pageFragment, writeFragment } from '../editor/schema';

export const DEFAULT_WORKSPACE_NAME = 'My Notes';

export interface CreatedWorkspace {
  workspaceId: string;
  welcomePageId: string | null;
}

export interface CreateWorkspaceInput {
  store: DocumentStore;
  registry: Pick<WorkspaceRegistry, 'createWorkspace' | 'ensureLocalUser' | 'removeWorkspaces'>;
  name: string;
  template?: string;
  createManager?: (workspaceId: string) => DocManager;
  /** Asks the browser to keep its storage, once the new workspace is saved. */
  askPersistence?: () => void;
}

export async function createLocalWorkspace(input: CreateWorkspaceInput): Promise<CreatedWorkspace> {
  const name = input.name.trim() || DEFAULT_WORKSPACE_NAME;
  const user = await input.registry.ensureLocalUser();
  const entry = await input.registry.createWorkspace(name);
  const manager = input.createManager?.(entry.id) ?? createDocManager({ store: input.store, workspaceId: entry.id });
  let welcomePageId: string | null = null;
  try {
    const index = await manager.openIndex();
    const starter = applyStarter(index.doc, input.template ?? 'para', { workspaceName: name, userId: user.id });
    welcomePageId = starter.welcomePageId;
    if (starter.welcomePageId && starter.welcomeMarkdown) {
      const page = await manager.openPage(starter.welcomePageId);
      writeFragment(pageFragment(page.doc), markdownToBlocks(starter.welcomeMarkdown), 'editor-seed');
      page.release();
    }
    index.release();
    if (!(await manager.flush())) throw new Error("The new workspace couldn't be saved on this device.");
  } catch (error) {
    manager.destroy();
    // The manager's last writes run on; what they cannot store belongs to no listed workspace, so it is not kept.
    void manager.flush().finally(() => takeFailedWrites(input.store, entry.id));
    try {
      await input.registry.removeWorkspaces([entry.id]);
    } catch (removal) {
      console.error('The entry of a workspace that could not be saved stays listed', entry.id, removal);
    }
    throw error;
  }
  parkDocManager(entry.id, manager);
  input.askPersistence?.();
  return { workspaceId: entry.id, welcomePageId };
}
