// The server-built backup of a workspace: only its owner may download it. The archive is whatever the test put in
// `state.backupExports` under "{id}:{files}" (a Buffer), so client tests choose the bytes they check.
export function addBackupExportRoutes(add) {
  add('GET', '/api/v1/workspaces/{id}/export', (ctx) => {
    const found = ctx.session();
    if (!found) return ctx.error(401, 'UNAUTHORIZED', 'Sign in first');
    const workspace = ctx.state.workspaces.find((w) => w.id === ctx.params.id);
    const member = workspace?.members.find((m) => m.userId === found.user.id);
    if (!member) return ctx.error(403, 'FORBIDDEN', 'Not a member');
    if (member.role !== 'owner') return ctx.error(403, 'FORBIDDEN', 'Only the owner downloads a backup');
    const files = ctx.query.get('files');
    if (files !== 'all' && files !== 'none') return ctx.error(400, 'INVALID_FILES', 'files must be "all" or "none"');
    const archive = ctx.state.backupExports?.get(`${workspace.id}:${files}`);
    if (!archive) return ctx.error(404, 'NOT_FOUND', 'No backup for this workspace');
    const headers = { 'content-type': 'application/zip' };
    const name = ctx.state.backupExportNames?.get(workspace.id);
    if (name !== undefined) headers['content-disposition'] = name;
    ctx.reply(200, archive, headers);
  });
}
