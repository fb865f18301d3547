// Members and invites of a workspace. An invite is a link for one address, valid 7 days; renewing gives a new link
// and voids the old one. The token travels only in "/api/v1/invites/{token}" paths and the links the calls answer.
import { randomBytes } from 'node:crypto';

const INVITE_MS = 7 * 24 * 3600 * 1000;
const MAX_ADDRESSES = 20;
const MAX_PENDING = 100;
const MIN_PASSWORD = 10;
const OFFERED = ['member', 'admin', 'viewer'];
const managing = (role) => role === 'owner' || role === 'admin';

export function addMemberRoutes(add, context, sync) {
  const { state, outbox } = context;
  /** [{id, token, workspaceId, email, role, expiresAt, inviterName}] */
  state.invites = [];
  /** Addresses the invite e-mail is refused for this hour. */
  state.inviteRateLimited = new Set();

  function membership(ctx) {
    const found = ctx.session();
    if (!found) return ctx.error(401, 'UNAUTHORIZED', 'Sign in first'), null;
    const workspace = state.workspaces.find((w) => w.id === ctx.params.id);
    const own = workspace?.members.find((m) => m.userId === found.user.id);
    if (!own) return ctx.error(403, 'FORBIDDEN', 'Not a member'), null;
    return { ...found, workspace, role: own.role };
  }

  function manager(ctx) {
    const found = membership(ctx);
    if (found && !managing(found.role)) return ctx.error(403, 'FORBIDDEN', 'Only owners and admins manage people'), null;
    return found;
  }

  const linkOf = (invite) => `${context.url}/invite/${invite.token}`;
  const pendingOf = (workspaceId) => state.invites.filter((i) => i.workspaceId === workspaceId && i.expiresAt > state.now());
  const byToken = (tokenText) => state.invites.find((i) => i.token === tokenText && i.expiresAt > state.now()) ?? null;

  function issue(invite) {
    invite.token = randomBytes(24).toString('base64url');
    invite.expiresAt = state.now() + INVITE_MS;
    if (!state.info.email || state.inviteRateLimited.has(invite.email)) return false;
    outbox.push({ to: invite.email, subject: 'You are invited', link: linkOf(invite) });
    return true;
  }

  function setRole(workspace, userId, role) {
    if (sync) sync.setRole(workspace.id, userId, role);
    else {
      workspace.members = workspace.members.filter((m) => m.userId !== userId);
      if (role) workspace.members.push({ userId, role });
    }
  }

  function join(invite, user) {
    const workspace = state.workspaces.find((w) => w.id === invite.workspaceId);
    if (!workspace.members.some((m) => m.userId === user.id)) workspace.members.push({ userId: user.id, role: invite.role });
    state.invites.splice(state.invites.indexOf(invite), 1);
    return workspace.id;
  }

  add('GET', '/api/v1/workspaces/{id}/members', (ctx) => {
    const found = membership(ctx);
    if (!found) return;
    ctx.reply(200, found.workspace.members.map((m) => {
      const user = state.users.find((u) => u.id === m.userId);
      return { userId: m.userId, name: user?.name ?? '', email: user?.email ?? '', ...(user?.image ? { image: user.image } : {}), role: m.role };
    }));
  });

  add('PATCH', '/api/v1/workspaces/{id}/members/{userId}', (ctx) => {
    const found = manager(ctx);
    if (!found) return;
    const target = found.workspace.members.find((m) => m.userId === ctx.params.userId);
    if (!target) return ctx.error(404, 'NOT_FOUND', 'No such member');
    if (target.role === 'owner') return ctx.error(400, 'CANNOT_CHANGE_OWNER', "The owner's role can't be changed");
    const { role } = ctx.json() ?? {};
    if (!OFFERED.includes(role)) return ctx.error(400, 'INVALID_ROLE', 'Unknown role');
    setRole(found.workspace, target.userId, role);
    ctx.reply(200, { ok: true });
  });

  add('DELETE', '/api/v1/workspaces/{id}/members/{userId}', (ctx) => {
    const found = membership(ctx);
    if (!found) return;
    const target = found.workspace.members.find((m) => m.userId === ctx.params.userId);
    const leaving = ctx.params.userId === found.user.id;
    if (!leaving && !managing(found.role)) return ctx.error(403, 'FORBIDDEN', 'Only owners and admins remove people');
    if (!target) return ctx.error(404, 'NOT_FOUND', 'No such member');
    if (target.role === 'owner') return ctx.error(400, leaving ? 'OWNER_REQUIRED' : 'CANNOT_CHANGE_OWNER', 'The owner stays');
    setRole(found.workspace, target.userId, null);
    ctx.reply(200, { ok: true });
  });

  add('GET', '/api/v1/workspaces/{id}/invites', (ctx) => {
    const found = manager(ctx);
    if (!found) return;
    ctx.reply(200, pendingOf(found.workspace.id).map(({ id, email, role, expiresAt, inviterName }) => ({
      id, email, role, expiresAt: new Date(expiresAt).toISOString(), inviterName,
    })));
  });

  add('POST', '/api/v1/workspaces/{id}/invites', (ctx) => {
    const found = manager(ctx);
    if (!found) return;
    const { emails, role } = ctx.json() ?? {};
    if (!Array.isArray(emails) || emails.length === 0 || emails.length > MAX_ADDRESSES || !emails.every((e) => typeof e === 'string')) {
      return ctx.error(400, 'INVALID_EMAILS', `Give 1 to ${MAX_ADDRESSES} addresses`);
    }
    if (!OFFERED.includes(role)) return ctx.error(400, 'INVALID_ROLE', 'Unknown role');
    const workspace = found.workspace;
    const results = emails.map((raw) => {
      const email = raw.trim().toLowerCase();
      const user = state.users.find((u) => u.email === email);
      if (user && workspace.members.some((m) => m.userId === user.id)) return { email, error: { code: 'ALREADY_MEMBER' } };
      if (!user && state.users.length >= state.memberLimit) return { email, error: { code: 'MEMBER_LIMIT' } };
      let invite = pendingOf(workspace.id).find((i) => i.email === email);
      if (!invite) {
        if (pendingOf(workspace.id).length >= MAX_PENDING) return { email, error: { code: 'INVITE_LIMIT' } };
        invite = { id: randomBytes(8).toString('hex'), workspaceId: workspace.id, email, role, inviterName: found.user.name };
        state.invites.push(invite);
      }
      invite.role = role;
      const emailed = issue(invite);
      return { email, link: linkOf(invite), emailed };
    });
    ctx.reply(200, results);
  });

  add('POST', '/api/v1/workspaces/{id}/invites/{inviteId}/renew', (ctx) => {
    const found = manager(ctx);
    if (!found) return;
    const invite = state.invites.find((i) => i.id === ctx.params.inviteId && i.workspaceId === found.workspace.id);
    if (!invite) return ctx.error(404, 'NOT_FOUND', 'No such invite');
    const emailed = issue(invite);
    ctx.reply(200, { link: linkOf(invite), emailed });
  });

  add('DELETE', '/api/v1/workspaces/{id}/invites/{inviteId}', (ctx) => {
    const found = manager(ctx);
    if (!found) return;
    const invite = state.invites.find((i) => i.id === ctx.params.inviteId && i.workspaceId === found.workspace.id);
    if (!invite) return ctx.error(404, 'NOT_FOUND', 'No such invite');
    state.invites.splice(state.invites.indexOf(invite), 1);
    ctx.reply(200, { ok: true });
  });

  add('GET', '/api/v1/invites/{token}', (ctx) => {
    const invite = byToken(ctx.params.token);
    if (!invite) return ctx.error(404, 'NOT_FOUND', 'This invite is no longer valid');
    const workspace = state.workspaces.find((w) => w.id === invite.workspaceId);
    ctx.reply(200, {
      inviterName: invite.inviterName,
      workspaceName: workspace.name,
      role: invite.role,
      email: invite.email,
      hasAccount: state.users.some((u) => u.email === invite.email),
    });
  });

  add('POST', '/api/v1/invites/{token}/accept', (ctx) => {
    const found = ctx.session();
    if (!found) return ctx.error(401, 'UNAUTHORIZED', 'Sign in first');
    const invite = byToken(ctx.params.token);
    if (!invite) return ctx.error(404, 'NOT_FOUND', 'This invite is no longer valid');
    if (found.user.email.toLowerCase() !== invite.email) return ctx.error(403, 'EMAIL_MISMATCH', 'This invite is for another address');
    ctx.reply(200, { workspaceId: join(invite, found.user) });
  });

  add('POST', '/api/v1/invites/{token}/decline', (ctx) => {
    const invite = byToken(ctx.params.token);
    if (!invite) return ctx.error(404, 'NOT_FOUND', 'This invite is no longer valid');
    state.invites.splice(state.invites.indexOf(invite), 1);
    ctx.reply(200, { ok: true });
  });

  add('POST', '/api/v1/invites/{token}/sign-up', (ctx) => {
    const invite = byToken(ctx.params.token);
    if (!invite) return ctx.error(404, 'NOT_FOUND', 'This invite is no longer valid');
    const { name, password } = ctx.json() ?? {};
    if (typeof password !== 'string' || password.length < MIN_PASSWORD) return ctx.error(400, 'PASSWORD_TOO_SHORT', 'Password too short');
    if (state.users.some((u) => u.email === invite.email)) return ctx.error(409, 'ACCOUNT_EXISTS', 'An account with this email exists');
    if (state.users.length >= state.memberLimit) return ctx.error(403, 'MEMBER_LIMIT', 'The server is at its member limit');
    const user = context.accounts.createUser({ name: typeof name === 'string' ? name.trim() : '', email: invite.email, password });
    const workspaceId = join(invite, user);
    if (state.requireVerification) return ctx.reply(200, { workspaceId, verificationRequired: true });
    const { headers } = context.accounts.startSession(ctx, user);
    ctx.reply(200, { workspaceId, verificationRequired: false }, headers);
  });
}
