// Where the landing route sends the user: the start decision from the server's state, then the start resolution
// from the local workspaces (the last workspace, and in it the last page the user had open).
import { createDocManager, type DocManager, type DocManagerOptions } from '../../documents/doc-manager';
import { PARK_MS, parkDocManager } from '../../documents/manager-registry';
import { getNode, isInTrash } from '../../documents/tree-queries';
import { getLastOpened } from '../../documents/user-doc';
import type { LocalWorkspace, WorkspaceRegistry } from '../../documents/workspace-registry';
import type { DocumentStore, MetaStore } from '../../documents/store-port';
import { LAST_WORKSPACE_KEY } from '../../model/names/meta-keys';

type LocalStore = DocumentStore & MetaStore;

export type StartDecision = 'wait' | 'local' | 'admin-setup' | 'sign-in';

/** A query's state as the start decision reads it. */
export type QueryState<T> = { status: 'pending' } | { status: 'error' } | { status: 'success'; data: T };

export interface StartInputs {
  info: QueryState<{ hasUsers: boolean } | null>;
  session: QueryState<unknown | null>;
  continueLocal: boolean;
}

export function decideStart({ info, session, continueLocal }: StartInputs): StartDecision {
  if (info.status === 'pending') return 'wait';
  if (info.status === 'error' || !info.data) return 'local';
  if (info.data.hasUsers) {
    if (session.status === 'error') return 'local';
    if (session.status === 'pending') return 'wait';
    return session.data || continueLocal ? 'local' : 'sign-in';
  }
  return continueLocal ? 'local' : 'admin-setup';
}

export type StartTarget =
  | { kind: 'setup' }
  | { kind: 'workspace'; workspaceId: string }
  | { kind: 'page'; workspaceId: string; pageId: string };

export function targetPath(target: StartTarget): string {
  if (target.kind === 'setup') return '/setup';
  const workspace = `/w/${encodeURIComponent(target.workspaceId)}`;
  return target.kind === 'page' ? `${workspace}/p/${encodeURIComponent(target.pageId)}` : workspace;
}

export interface ResolveDeps {
  createManager?: (options: DocManagerOptions) => DocManager;
  park?: (workspaceId: string, manager: DocManager, ttl: number) => void;
}

type Registry = Pick<WorkspaceRegistry, 'listWorkspaces' | 'ensureLocalUser'>;

/** How long the landing waits for the signed-in account's workspaces to come in step before it starts anyway. */
export const LANDING_RECONCILE_MS = 4000;

/**
 * Where a local start goes. A signed-in start first brings the account's workspaces in step with the server (which
 * also lifts the mark a sign-out left), giving up after a while and ignoring failures.
 */
export async function resolveLocalStart(
  store: LocalStore,
  registry: Registry,
  reconcile: (() => Promise<unknown>) | null,
  { waitMs = LANDING_RECONCILE_MS, ...deps }: ResolveDeps & { waitMs?: number } = {},
): Promise<StartTarget> {
  if (reconcile) {
    let timer: ReturnType<typeof setTimeout> | undefined;
    const late = new Promise<void>((resolve) => (timer = setTimeout(resolve, waitMs)));
    await Promise.race([reconcile().catch(() => undefined), late]);
    clearTimeout(timer);
  }
  return resolveStart(store, registry, deps).catch((): StartTarget => ({ kind: 'setup' }));
}

export async function resolveStart(store: LocalStore, registry: Registry, deps: ResolveDeps = {}): Promise<StartTarget> {
  const workspaces = await registry.listWorkspaces();
  if (workspaces.length === 0) return { kind: 'setup' };
  const last = await store.getMeta<string>(LAST_WORKSPACE_KEY);
  const pick =
    workspaces.find((w) => w.id === last && !w.removed) ?? workspaces.find((w) => !w.removed) ?? workspaces[0];
  return resolveWorkspace(store, registry, pick, deps);
}

export async function resolveWorkspace(
  store: LocalStore,
  registry: Registry,
  workspace: LocalWorkspace,
  { createManager = createDocManager, park = parkDocManager }: ResolveDeps = {},
): Promise<StartTarget> {
  const localUser = await registry.ensureLocalUser();
  const userId = workspace.server && workspace.accountId ? workspace.accountId : localUser.id;
  const manager = createManager({ store, workspaceId: workspace.id });
  let pageId: string | null = null;
  try {
    const [index, user] = await Promise.all([manager.openIndex(), manager.openUser(userId)]);
    const lastOpened = getLastOpened(user.doc);
    const node = lastOpened ? getNode(index.doc, lastOpened) : undefined;
    if (node && node.kind === 'page' && !isInTrash(index.doc, node.id)) pageId = node.id;
    index.release();
    user.release();
  } catch (error) {
    manager.destroy();
    throw error;
  }
  // The workspace screen takes the manager with its documents already loaded.
  park(workspace.id, manager, PARK_MS);
  return pageId ? { kind: 'page', workspaceId: workspace.id, pageId } : { kind: 'workspace', workspaceId: workspace.id };
}

export interface OpenWorkspaceContext extends ResolveDeps {
  store: LocalStore;
  registry: Registry;
  navigate(path: string, options: { replace: true }): void;
}

export async function openWorkspace(context: OpenWorkspaceContext, workspaceId: string): Promise<void> {
  await context.registry.ensureLocalUser();
  const workspace = (await context.registry.listWorkspaces()).find((w) => w.id === workspaceId);
  const target = workspace ? await resolveWorkspace(context.store, context.registry, workspace, context) : { kind: 'workspace' as const, workspaceId };
  context.navigate(targetPath(target), { replace: true });
}

/** The e-mail verification return in the address, read once per load: only when "verified" is "1". */
export type VerificationReturn = { verified: true } | { error: true; code: string } | null;

export function readVerificationReturn(search: string): VerificationReturn {
  const params = new URLSearchParams(search);
  if (params.get('verified') !== '1') return null;
  const error = params.get('error')?.trim();
  return error ? { error: true, code: error } : { verified: true };
}

export function verificationErrorText(code: string): string {
  return code === 'TOKEN_EXPIRED' ? 'This verification link has expired.' : 'This verification link is invalid or has expired.';
}
