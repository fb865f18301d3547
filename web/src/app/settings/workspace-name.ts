// Renaming a workspace: the index document's settings, the registry of this device and, for a server workspace,
// the server. The local name stays changed when the server refuses; nothing is retried.
import type * as Y from 'yjs';
import { setWorkspaceInfo } from '../../documents/tree-changes';
import type { WorkspaceRegistry } from '../../documents/workspace-registry';
import { settingsMap } from '../../model/node-record';
import { renameServerWorkspace } from '../../workspaces/server-workspaces';

export const NAME_TEXT = {
  label: 'Name',
  placeholder: 'Workspace name',
  onlyManagers: 'Only owners and admins can rename this workspace',
  failed: 'Could not rename this workspace. Try again.',
};

/** The name the workspace shows: its settings' name, else the registry's. */
export function workspaceName(indexDoc: Y.Doc, registryName: string): string {
  const name = settingsMap(indexDoc).get('name');
  return typeof name === 'string' && name.trim() !== '' ? name : registryName;
}

export interface RenameTarget {
  workspaceId: string;
  indexDoc: Y.Doc;
  registry: Pick<WorkspaceRegistry, 'renameWorkspace'>;
  server: boolean;
  rename?: typeof renameServerWorkspace;
}

/** The name to keep after an edit: the trimmed text when it is a change, else null (the old name comes back). */
export function nameToSave(typed: string, current: string): string | null {
  const trimmed = typed.trim();
  return trimmed === '' || trimmed === current ? null : trimmed;
}

export async function renameWorkspace(target: RenameTarget, name: string): Promise<void> {
  setWorkspaceInfo(target.indexDoc, { name });
  await target.registry.renameWorkspace(target.workspaceId, name);
  if (target.server) await (target.rename ?? renameServerWorkspace)(target.workspaceId, name);
}
