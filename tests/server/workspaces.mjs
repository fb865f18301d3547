// Whole workspaces: list, create, read, rename and link previews, delete (the typed name must match) and ownership
// transfer, plus the switches tests use to change a member's role or take them out, as the server's admins would.
import { memberOf } from './stubs.mjs';

const view = (w, role) => ({ id: w.id, name: w.name, role, createdAt: w.createdAt });

export function addWorkspaceRoutes(add) {
  add('GET', '/api/v1/workspaces', (ctx) => {
    const found = ctx.session();
    if (!found) return ctx.error(401, 'UNAUTHORIZED', 'Sign in first');
    const mine = ctx.state.workspaces.filter((w) => w.members.some((m) => m.userId === found.user.id));
    ctx.reply(200, mine.map((w) => view(w, w.members.find((m) => m.userId === found.user.id).role)));
  });

  add('POST', '/api/v1/workspaces', (ctx) => {
    const found = ctx.session();
    if (!found) return ctx.error(401, 'UNAUTHORIZED', 'Sign in first');
    const { id, name } = ctx.json() ?? {};
    if (typeof id !== 'string' || !id) return ctx.error(400, 'INVALID_ID', 'An id is required');
    if (typeof name !== 'string' || !name.trim()) return ctx.error(400, 'INVALID_NAME', 'A name is required');
    if (ctx.state.workspaces.some((w) => w.id === id)) return ctx.error(409, 'WORKSPACE_EXISTS', 'Workspace exists');
    const workspace = {
      id,
      name: name.trim(),
      ownerId: found.user.id,
      members: [{ userId: found.user.id, role: 'owner' }],
      createdAt: new Date(ctx.state.now()).toISOString(),
      linkPreviews: true,
      files: [],
    };
    ctx.state.workspaces.push(workspace);
    ctx.reply(201, view(workspace, 'owner'));
  });

  add('GET', '/api/v1/workspaces/{id}', (ctx) => {
    const found = memberOf(ctx);
    if (found) ctx.reply(200, view(found.workspace, found.role));
  });

  add('PATCH', '/api/v1/workspaces/{id}', (ctx) => {
    const found = memberOf(ctx);
    if (!found) return;
    if (found.role !== 'owner' && found.role !== 'admin') return ctx.error(403, 'FORBIDDEN', 'Only admins change the workspace');
    const { name, linkPreviews } = ctx.json() ?? {};
    if (name !== undefined && (typeof name !== 'string' || !name.trim())) return ctx.error(400, 'INVALID_NAME', 'A name is required');
    if (linkPreviews !== undefined && typeof linkPreviews !== 'boolean') return ctx.error(400, 'INVALID_BODY', 'linkPreviews is a boolean');
    if (name !== undefined) found.workspace.name = name.trim();
    if (linkPreviews !== undefined) found.workspace.linkPreviews = linkPreviews;
    ctx.reply(200, view(found.workspace, found.role));
  });

  add('DELETE', '/api/v1/workspaces/{id}', (ctx) => {
    const found = memberOf(ctx);
    if (!found) return;
    if (found.role !== 'owner') return ctx.error(403, 'FORBIDDEN', 'Only the owner deletes');
    const { confirmName } = ctx.json() ?? {};
    if (typeof confirmName !== 'string' || confirmName.trim() !== found.workspace.name) {
      return ctx.error(400, 'NAME_MISMATCH', "That isn't the workspace's name");
    }
    ctx.state.workspaces.splice(ctx.state.workspaces.indexOf(found.workspace), 1);
    ctx.reply(200, { ok: true });
  });

  add('POST', '/api/v1/workspaces/{id}/transfer', (ctx) => {
    const found = memberOf(ctx);
    if (!found) return;
    if (found.role !== 'owner') return ctx.error(403, 'FORBIDDEN', 'Only the owner hands the workspace on');
    const { userId } = ctx.json() ?? {};
    const next = found.workspace.members.find((m) => m.userId === userId);
    if (!next) return ctx.error(404, 'NOT_FOUND', 'Not a member');
    if (next.userId === found.user.id) return ctx.error(400, 'INVALID_USER', 'Already the owner');
    found.workspace.members.find((m) => m.userId === found.user.id).role = 'admin';
    next.role = 'owner';
    found.workspace.ownerId = next.userId;
    ctx.reply(200, { ok: true });
  });
}

/** Role changes made behind the client's back; `sync` ends the member's sync sockets, as a real server does. */
export function workspaceSwitches(sync) {
  return {
    setRole: (workspaceId, userId, role) => sync.setRole(workspaceId, userId, role),
    remove: (workspaceId, userId) => sync.setRole(workspaceId, userId, null),
  };
}
