// The workspace's file list with use states and totals, and deletion by owners and admins. Which files pages use
// is not worked out here: a test marks a file unused in `state.unusedFiles` ("{id}/{hash}" → {unreferencedAt,
// deleteAfter?}), and `state.fileScanFails` makes every deletion answer SCAN_FAILED.
import { memberOf } from './stubs.mjs';

const iso = (ms) => new Date(ms).toISOString();

export function addServerFileRoutes(add) {
  const useOf = (ctx, hash) => ctx.state.unusedFiles.get(ctx.params.id + '/' + hash) ?? null;

  add('GET', '/api/v1/workspaces/{id}/files', (ctx) => {
    const found = memberOf(ctx);
    if (!found) return;
    const all = found.workspace.files;
    const limit = Math.min(Math.max(Number(ctx.query.get('limit')) || 50, 1), 200);
    const start = Number(ctx.query.get('cursor') ?? 0) || 0;
    const entry = (file) => {
      const unused = useOf(ctx, file.hash);
      const row = { hash: file.hash, mime: file.type, type: file.type, size: file.size, createdAt: file.createdAt, sealed: file.sealed !== null };
      row.unreferencedAt = unused ? iso(unused.unreferencedAt) : null;
      if (unused?.deleteAfter !== undefined) row.deleteAfter = iso(unused.deleteAfter);
      return row;
    };
    const unused = all.filter((file) => useOf(ctx, file.hash));
    const sum = (files) => files.reduce((total, file) => total + file.size, 0);
    const answer = {
      files: all.slice(start, start + limit).map(entry),
      nextCursor: start + limit < all.length ? String(start + limit) : null,
      totals: { count: all.length, bytes: sum(all), unused: unused.length, unusedBytes: sum(unused) },
    };
    ctx.reply(200, answer);
  });

  add('POST', '/api/v1/workspaces/{id}/files/{hash}/delete', (ctx) => {
    const found = memberOf(ctx);
    if (!found) return;
    if (found.role !== 'owner' && found.role !== 'admin') return ctx.error(403, 'FORBIDDEN', 'Only owners and admins can delete files');
    const key = ctx.params.id + '/' + ctx.params.hash;
    const blob = ctx.state.blobs.get(key);
    if (!blob) return ctx.error(404, 'NOT_FOUND', 'No such file');
    if (ctx.state.fileScanFails) return ctx.error(503, 'SCAN_FAILED', 'Could not check every page');
    if (!useOf(ctx, ctx.params.hash)) return ctx.error(409, 'STILL_USED', 'A page still uses this file');
    ctx.state.blobs.delete(key);
    ctx.state.unusedFiles.delete(key);
    found.workspace.files.splice(found.workspace.files.indexOf(blob), 1);
    ctx.reply(200, { size: blob.size });
  });
}
