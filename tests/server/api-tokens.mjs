// API tokens and the agents' activity log. Tokens belong to the account that made them and name one workspace;
// their text is answered once, at creation. Activity entries live in `state.activity`, filled by tests; an entry
// with `conflict: true` refuses an undo without `force` (409 UNDO_CONFLICT), as one edited since would.
import { randomBytes } from 'node:crypto';

const SCOPES = ['read', 'write', 'capture'];
const NAME_MAX = 100;
const LIMIT_MAX = 1_000_000;
const PAGE_MAX = 100;
const DAY_MS = 24 * 3600 * 1000;

export function addApiTokenRoutes(add, context) {
  const { state } = context;
  /** [{id, userId, workspaceId, name, scopes, token, createdAt, lastUsedAt, expiresAt, writesLast24h, dailyWriteLimit}] */
  state.apiTokens = [];
  /** [{id, workspaceId, summary, createdAt, undoable, targetId?, targetTitle?, tokenId?, tokenName?, source?, userId?, undoneAt?, conflict?}] */
  state.activity = [];

  function signedIn(ctx) {
    const found = ctx.session();
    if (!found) ctx.error(401, 'UNAUTHORIZED', 'Sign in first');
    return found;
  }

  function roleIn(workspaceId, userId) {
    return state.workspaces.find((w) => w.id === workspaceId)?.members.find((m) => m.userId === userId)?.role ?? null;
  }

  function member(ctx) {
    const found = signedIn(ctx);
    if (!found) return null;
    if (!roleIn(ctx.params.id, found.user.id)) return ctx.error(403, 'FORBIDDEN', 'Not a member'), null;
    return found;
  }

  const iso = (ms) => (ms === null ? null : new Date(ms).toISOString());
  const listed = (token) => ({
    id: token.id,
    name: token.name,
    workspaceId: token.workspaceId,
    workspaceName: state.workspaces.find((w) => w.id === token.workspaceId)?.name ?? null,
    scopes: token.scopes,
    start: token.token.slice(0, 8),
    createdAt: iso(token.createdAt),
    lastUsedAt: iso(token.lastUsedAt),
    expiresAt: iso(token.expiresAt),
    writesLast24h: token.writesLast24h,
    dailyWriteLimit: token.dailyWriteLimit,
  });

  add('GET', '/api/v1/tokens', (ctx) => {
    const found = signedIn(ctx);
    if (!found) return;
    ctx.reply(200, state.apiTokens.filter((t) => t.userId === found.user.id).map(listed));
  });

  add('POST', '/api/v1/tokens', (ctx) => {
    const found = signedIn(ctx);
    if (!found) return;
    const body = ctx.json() ?? {};
    const name = typeof body.name === 'string' ? body.name.trim() : '';
    if (name === '' || name.length > NAME_MAX) return ctx.error(400, 'INVALID_NAME', `Give the token a name of 1 to ${NAME_MAX} characters`);
    const role = roleIn(body.workspaceId, found.user.id);
    if (!role) return ctx.error(403, 'FORBIDDEN', 'Not a member of that workspace');
    const scopes = Array.isArray(body.scopes) ? SCOPES.filter((s) => body.scopes.includes(s)) : [];
    if (scopes.length === 0 || scopes.length !== body.scopes.length) return ctx.error(400, 'INVALID_SCOPES', 'Unknown or missing scopes');
    if (role === 'viewer' && scopes.some((s) => s !== 'read')) return ctx.error(403, 'FORBIDDEN', 'Viewers can only make read-only tokens');
    const days = body.expiresInDays;
    if (days !== null && !(Number.isInteger(days) && days > 0)) return ctx.error(400, 'INVALID_EXPIRY', 'Expiry is a number of days or null');
    const limit = body.dailyWriteLimit;
    if (limit !== undefined && !(Number.isInteger(limit) && limit >= 1 && limit <= LIMIT_MAX)) {
      return ctx.error(400, 'INVALID_LIMIT', `The daily limit is a whole number from 1 to ${LIMIT_MAX}`);
    }
    const now = state.now();
    const token = {
      id: randomBytes(8).toString('hex'),
      userId: found.user.id,
      workspaceId: body.workspaceId,
      name,
      scopes,
      token: 'nvt_' + randomBytes(24).toString('base64url'),
      createdAt: now,
      lastUsedAt: null,
      expiresAt: days === null ? null : now + days * DAY_MS,
      writesLast24h: 0,
      dailyWriteLimit: limit ?? null,
    };
    state.apiTokens.push(token);
    ctx.reply(201, { ...listed(token), token: token.token });
  });

  add('DELETE', '/api/v1/tokens/{id}', (ctx) => {
    const found = signedIn(ctx);
    if (!found) return;
    const at = state.apiTokens.findIndex((t) => t.id === ctx.params.id && t.userId === found.user.id);
    if (at < 0) return ctx.error(404, 'NOT_FOUND', 'No such token');
    state.apiTokens.splice(at, 1);
    ctx.reply(204, Buffer.alloc(0));
  });

  // Newest first; the cursor is the id of the last entry of the previous page.
  add('GET', '/api/v1/workspaces/{id}/activity', (ctx) => {
    if (!member(ctx)) return;
    const limit = Math.min(Number(ctx.query.get('limit')) || 25, PAGE_MAX);
    const tokenId = ctx.query.get('tokenId');
    const source = ctx.query.get('source');
    const targetId = ctx.query.get('targetId');
    const all = state.activity
      .filter((e) => e.workspaceId === ctx.params.id)
      .filter((e) => (!tokenId || e.tokenId === tokenId) && (!source || e.source === source) && (!targetId || e.targetId === targetId))
      .sort((a, b) => Date.parse(b.createdAt) - Date.parse(a.createdAt) || (a.id < b.id ? 1 : -1));
    const cursor = ctx.query.get('cursor');
    const start = cursor ? all.findIndex((e) => e.id === cursor) + 1 : 0;
    const items = all.slice(start, start + limit);
    const more = start + limit < all.length;
    ctx.reply(200, { items: items.map(({ workspaceId: _w, conflict: _c, ...entry }) => entry), nextCursor: more ? items.at(-1).id : null });
  });

  function undo(workspaceId, id, force) {
    const entry = state.activity.find((e) => e.workspaceId === workspaceId && e.id === id);
    if (!entry) return { status: 404, code: 'NOT_FOUND', message: 'No such change' };
    if (entry.undoable === false) return { status: 400, code: 'NOT_UNDOABLE', message: "This change can't be undone" };
    if (entry.undoneAt) return { status: 409, code: 'ALREADY_UNDONE', message: 'Already undone' };
    if (entry.conflict && !force) return { status: 409, code: 'UNDO_CONFLICT', message: 'This changed since' };
    entry.undoneAt = new Date(state.now()).toISOString();
    return null;
  }

  add('POST', '/api/v1/workspaces/{id}/activity/{entryId}/undo', (ctx) => {
    if (!member(ctx)) return;
    const failure = undo(ctx.params.id, ctx.params.entryId, ctx.json()?.force === true);
    if (failure) return ctx.error(failure.status, failure.code, failure.message);
    ctx.reply(200, { ok: true, id: ctx.params.entryId });
  });

  // Runs in the order given and stops at the first failure; what was left is `notRun`.
  add('POST', '/api/v1/workspaces/{id}/activity/undo', (ctx) => {
    if (!member(ctx)) return;
    const { ids, force } = ctx.json() ?? {};
    if (!Array.isArray(ids) || !ids.every((id) => typeof id === 'string')) return ctx.error(400, 'INVALID_IDS', 'Give a list of ids');
    const failed = [];
    const notRun = [];
    for (const id of ids) {
      if (failed.length > 0) {
        notRun.push(id);
        continue;
      }
      const failure = undo(ctx.params.id, id, force === true);
      if (failure) failed.push({ id, code: failure.code, message: failure.message });
    }
    ctx.reply(200, failed.length > 0 ? { failed, notRun } : { notRun });
  });
}
