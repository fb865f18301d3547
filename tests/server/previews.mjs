// Link previews of a workspace: POST {url} answers what `state.previews` holds for the address, with its
// pictures as tokens; POST {token} to ".../image" answers a picture's bytes. Members who are not viewers only, and
// only while the workspace has previews on.
import { randomBytes } from 'node:crypto';
import { memberOf } from './stubs.mjs';

export function addPreviewRoutes(add) {
  const tokens = new Map();
  const token = (picture) => {
    const id = randomBytes(12).toString('hex');
    tokens.set(id, picture);
    return { token: id };
  };
  const allowed = (ctx) => {
    const found = memberOf(ctx);
    if (!found) return null;
    if (found.role === 'viewer') return ctx.error(403, 'FORBIDDEN', 'Viewers cannot ask for previews'), null;
    if (found.workspace.linkPreviews === false) return ctx.error(403, 'LINK_PREVIEWS_OFF', 'Link previews are off for this workspace'), null;
    return found;
  };

  add('POST', '/api/v1/workspaces/{id}/link-preview', (ctx) => {
    if (!allowed(ctx)) return;
    const url = ctx.json()?.url;
    if (typeof url !== 'string' || url === '') return ctx.error(400, 'INVALID_URL', 'A url is needed');
    const preview = ctx.state.previews?.get(url);
    if (!preview) return ctx.error(404, 'NOT_FOUND', 'No preview for that address');
    const { image, icon, ...text } = preview;
    ctx.reply(200, { ...text, ...(image ? { image: token(image) } : {}), ...(icon ? { icon: token(icon) } : {}) });
  });

  add('POST', '/api/v1/workspaces/{id}/link-preview/image', (ctx) => {
    if (!allowed(ctx)) return;
    const picture = tokens.get(ctx.json()?.token);
    if (!picture) return ctx.error(404, 'NOT_FOUND', 'Unknown picture');
    ctx.reply(200, picture.bytes, { 'content-type': picture.type });
  });
}
