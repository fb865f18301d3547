// Blobs of a workspace: PUT checks access, size (declared and counted while reading), quota, the images-only rule
// by the bytes' own type and the hash of the body; GET and HEAD answer with the stored type.
import { createHash } from 'node:crypto';

const SEALED = 'x-norvane-sealed';

// The image heads an images-only server accepts; declared types are not trusted.
const IMAGE_HEADS = [
  (b) => b[0] === 0xff && b[1] === 0xd8 && b[2] === 0xff,
  (b) => b.subarray(0, 8).equals(Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a])),
  (b) => ['GIF87a', 'GIF89a'].includes(b.toString('latin1', 0, 6)),
  (b) => b.toString('latin1', 0, 4) === 'RIFF' && b.toString('latin1', 8, 12) === 'WEBP',
  (b) => b.toString('latin1', 4, 8) === 'ftyp' && ['avif', 'avis'].includes(b.toString('latin1', 8, 12)),
];
const isImage = (bytes) => IMAGE_HEADS.some((test) => test(bytes));

const usedBytes = (workspace) => workspace.files.reduce((sum, file) => sum + file.size, 0);

async function refuse(ctx, status, code, message) {
  await ctx.discardBody();
  ctx.error(status, code, message);
}

export function addBlobRoutes(add, member) {
  const key = (ctx) => ctx.params.id + '/' + ctx.params.hash;

  add('PUT', '/api/v1/workspaces/{id}/blobs/{hash}', async (ctx) => {
    const found = member(ctx);
    if (!found) return ctx.discardBody();
    if (found.role === 'viewer') return refuse(ctx, 403, 'FORBIDDEN', 'Viewers cannot upload');
    const limit = ctx.state.maxFileBytes;
    // Refused on its declared size at once: the body is not waited for, and the connection closes after the answer.
    if (Number(ctx.req.headers['content-length']) > limit) {
      ctx.res.setHeader('connection', 'close');
      ctx.req.resume();
      return ctx.error(413, 'TOO_LARGE', 'File too large');
    }
    const body = await ctx.readBody(limit);
    if (!body) return ctx.error(413, 'TOO_LARGE', 'File too large');
    const existing = ctx.state.blobs.get(key(ctx));
    if (!existing && usedBytes(found.workspace) + body.length > ctx.state.quotaBytes) {
      return ctx.error(507, 'QUOTA_EXCEEDED', 'Storage full');
    }
    const sealed = ctx.req.headers[SEALED] ?? null;
    // A sealed blob is opaque to the server, so it is judged by its header alone.
    if (ctx.state.imagesOnly && !(sealed === '1' || isImage(body))) return ctx.error(415, 'UNSUPPORTED_TYPE', 'Only images are accepted');
    const hash = createHash('sha256').update(body).digest('hex');
    if (hash !== ctx.params.hash.toLowerCase()) return ctx.error(400, 'HASH_MISMATCH', 'The body does not match its hash');
    const type = String(ctx.req.headers['content-type'] ?? 'application/octet-stream');
    const blob = { hash, bytes: body, type, sealed, size: body.length, createdAt: new Date(ctx.state.now()).toISOString() };
    ctx.state.blobs.set(key(ctx), blob);
    if (existing) found.workspace.files.splice(found.workspace.files.indexOf(existing), 1, blob);
    else found.workspace.files.push(blob);
    ctx.reply(existing ? 200 : 201, { hash, size: blob.size });
  }, { streamBody: true });

  // HEAD takes this route too and answers its headers only.
  add('GET', '/api/v1/workspaces/{id}/blobs/{hash}', (ctx) => {
    if (!member(ctx)) return;
    const blob = ctx.state.blobs.get(key(ctx));
    if (!blob) return ctx.error(404, 'NOT_FOUND', 'No such blob');
    const headers = { 'content-type': blob.type, 'content-disposition': `attachment; filename="${blob.hash}"` };
    if (blob.sealed !== null) headers[SEALED] = blob.sealed;
    ctx.reply(200, blob.bytes, headers);
  });
}
