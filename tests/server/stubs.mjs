// Blobs and files of a workspace: enough of each for the client's calls, meant to be extended by the features that
// need more.
import { addBlobRoutes } from './blobs.mjs';

/** The signed-in member of the route's workspace with their role; else the refusal is sent and null returned. */
export function memberOf(ctx) {
  const found = ctx.session();
  if (!found) return ctx.error(401, 'UNAUTHORIZED', 'Sign in first'), null;
  const workspace = ctx.state.workspaces.find((w) => w.id === ctx.params.id);
  if (!workspace || !workspace.members.some((m) => m.userId === found.user.id)) return ctx.error(403, 'FORBIDDEN', 'Not a member'), null;
  const role = workspace.members.find((m) => m.userId === found.user.id).role;
  return { ...found, workspace, role };
}

export function addStubRoutes(add) {
  const member = memberOf;

  addBlobRoutes(add, member);

  const blobKey = (ctx) => ctx.params.id + '/' + ctx.params.hash;

  add('DELETE', '/api/v1/workspaces/{id}/files/{hash}', (ctx) => {
    const found = member(ctx);
    if (!found) return;
    if (found.role === 'viewer') return ctx.error(403, 'FORBIDDEN', 'Viewers cannot delete');
    const blob = ctx.state.blobs.get(blobKey(ctx));
    if (!blob) return ctx.error(404, 'NOT_FOUND', 'No such file');
    ctx.state.blobs.delete(blobKey(ctx));
    found.workspace.files.splice(found.workspace.files.indexOf(blob), 1);
    ctx.reply(200, { ok: true });
  });
}
