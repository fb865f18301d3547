// The sign-in interface ("/api/v1/auth"), the app sign-in through the system browser ("/api/v1/app-auth") and the
// account routes, in memory. Passwords are kept as given: this server only ever holds test accounts.
import { createHash, randomBytes } from 'node:crypto';

const SESSION_COOKIE = 'norvane_session';
const SESSION_MS = 7 * 24 * 3600 * 1000;
const MIN_PASSWORD = 10;
const EMAIL = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

const token = (bytes = 32) => randomBytes(bytes).toString('base64url');

function cookieToken(header) {
  for (const part of (header ?? '').split(';')) {
    const [name, ...rest] = part.trim().split('=');
    if (name === SESSION_COOKIE) return rest.join('=');
  }
  return null;
}

/** The session a request names, by bearer (desktop) or cookie (browser), or null. */
export function sessionOf(ctx, { state }) {
  const bearer = /^Bearer (.+)$/.exec(ctx.req.headers.authorization ?? '')?.[1] ?? null;
  const key = bearer ?? cookieToken(ctx.req.headers.cookie);
  const session = key ? state.sessions.get(key) : null;
  if (!session || session.expiresAt <= state.now()) return null;
  const user = state.users.find((u) => u.id === session.userId);
  return user ? { token: key, session, user } : null;
}

function publicUser(user) {
  return { id: user.id, email: user.email, name: user.name, emailVerified: user.emailVerified, role: user.role };
}

export function addAuthRoutes(add, context) {
  const { state, outbox } = context;
  const auth = (path) => '/api/v1/auth' + path;

  function startSession(ctx, user) {
    const key = token();
    state.sessions.set(key, { id: token(12), userId: user.id, createdAt: state.now(), expiresAt: state.now() + SESSION_MS });
    const headers = { 'set-auth-token': key };
    if (context.browser) headers['set-cookie'] = `${SESSION_COOKIE}=${key}; Path=/; Secure; HttpOnly; SameSite=Lax`;
    return { key, headers };
  }

  function createUser({ name, email, password, google = null }) {
    const user = {
      id: 'u' + (state.users.length + 1) + '-' + token(6),
      name,
      email,
      password,
      google,
      emailVerified: google ? true : !state.info.email,
      role: state.users.length === 0 ? 'admin' : 'member',
    };
    state.users.push(user);
    return user;
  }

  // Invites sign people up and in too.
  context.accounts = { createUser, startSession, joinRefusal: () => joinRefusal() };

  /** Who may join: the first account always (it becomes the admin), later ones while sign-up is open. */
  function joinRefusal() {
    if (state.users.length === 0) return null;
    if (state.info.signup !== 'open') return 'SIGNUP_CLOSED';
    if (state.users.length >= state.memberLimit) return 'MEMBER_LIMIT';
    return null;
  }

  function signedIn(ctx) {
    const found = ctx.session();
    if (!found) ctx.error(401, 'UNAUTHORIZED', 'Sign in first');
    return found;
  }

  add('GET', '/api/health', (ctx) => ctx.reply(state.health.status, state.health.body));
  add('GET', '/api/v1/server', (ctx) => ctx.reply(200, { ...state.info, hasUsers: state.users.length > 0 }));

  add('GET', auth('/get-session'), (ctx) => {
    const found = ctx.session();
    if (!found) return ctx.reply(200, null);
    const { session, user } = found;
    ctx.reply(200, { session: { id: session.id, userId: user.id, expiresAt: new Date(session.expiresAt).toISOString() }, user: publicUser(user) });
  });

  add('POST', auth('/sign-up/email'), (ctx) => {
    const { name, email, password } = ctx.json() ?? {};
    if (typeof email !== 'string' || !EMAIL.test(email)) return ctx.error(400, 'INVALID_EMAIL', 'Invalid email');
    if (typeof password !== 'string' || password.length < MIN_PASSWORD) return ctx.error(400, 'PASSWORD_TOO_SHORT', 'Password too short');
    const refusal = joinRefusal();
    if (refusal) return ctx.error(403, refusal, refusal === 'MEMBER_LIMIT' ? 'Member limit reached' : 'Sign-up is closed');
    if (state.users.some((u) => u.email === email.toLowerCase())) return ctx.error(422, 'USER_ALREADY_EXISTS', 'User already exists');
    const user = createUser({ name: String(name ?? ''), email: email.toLowerCase(), password });
    if (state.requireVerification && !user.emailVerified) {
      mailVerification(ctx, user, '/');
      return ctx.reply(200, { token: null, user: publicUser(user) });
    }
    const { key, headers } = startSession(ctx, user);
    ctx.reply(200, { token: key, user: publicUser(user) }, headers);
  });

  add('POST', auth('/sign-in/email'), (ctx) => {
    const { email, password } = ctx.json() ?? {};
    const user = state.users.find((u) => u.email === String(email ?? '').toLowerCase());
    if (!user || user.password === null || user.password !== password) return ctx.error(401, 'INVALID_EMAIL_OR_PASSWORD', 'Invalid email or password');
    if (state.requireVerification && !user.emailVerified) return ctx.error(403, 'EMAIL_NOT_VERIFIED', 'Email not verified');
    const { key, headers } = startSession(ctx, user);
    ctx.reply(200, { token: key, user: publicUser(user), redirect: false }, headers);
  });

  add('POST', auth('/request-password-reset'), (ctx) => {
    const { email, redirectTo } = ctx.json() ?? {};
    const user = state.users.find((u) => u.email === String(email ?? '').toLowerCase());
    if (user) {
      const key = token();
      state.resetTokens.set(key, { userId: user.id, expiresAt: state.now() + 3600_000 });
      const link = new URL(String(redirectTo ?? context.url + '/reset-password'), context.url);
      link.searchParams.set('token', key);
      outbox.push({ kind: 'reset', to: user.email, url: link.toString(), token: key });
    }
    ctx.reply(200, { status: true });
  });

  add('POST', auth('/reset-password'), (ctx) => {
    const { token: key, newPassword } = ctx.json() ?? {};
    const entry = state.resetTokens.get(key);
    if (!entry || entry.expiresAt <= state.now()) return ctx.error(400, 'INVALID_TOKEN', 'Invalid token');
    if (typeof newPassword !== 'string' || newPassword.length < MIN_PASSWORD) return ctx.error(400, 'PASSWORD_TOO_SHORT', 'Password too short');
    state.resetTokens.delete(key);
    state.users.find((u) => u.id === entry.userId).password = newPassword;
    ctx.reply(200, { status: true });
  });

  function mailVerification(ctx, user, callbackURL) {
    const key = token();
    state.verifyTokens.set(key, user.id);
    const link = new URL(auth('/verify-email'), context.url);
    link.searchParams.set('token', key);
    link.searchParams.set('callbackURL', String(callbackURL ?? '/'));
    outbox.push({ kind: 'verify', to: user.email, url: link.toString(), token: key });
  }

  add('POST', auth('/send-verification-email'), (ctx) => {
    const { email, callbackURL } = ctx.json() ?? {};
    const user = state.users.find((u) => u.email === String(email ?? '').toLowerCase());
    if (user && !user.emailVerified) mailVerification(ctx, user, callbackURL);
    ctx.reply(200, { status: true });
  });

  add('GET', auth('/verify-email'), (ctx) => {
    const userId = state.verifyTokens.get(ctx.query.get('token'));
    const back = new URL(ctx.query.get('callbackURL') || '/', context.url);
    if (userId) {
      state.verifyTokens.delete(ctx.query.get('token'));
      state.users.find((u) => u.id === userId).emailVerified = true;
    } else back.searchParams.set('error', 'INVALID_TOKEN');
    ctx.reply(302, Buffer.alloc(0), { location: back.toString() });
  });

  const socialAnswer = (ctx, kind) => {
    const { provider, callbackURL, errorCallbackURL } = ctx.json() ?? {};
    if (provider !== 'google') return ctx.error(400, 'PROVIDER_NOT_FOUND', 'Unknown provider');
    const url = new URL('/fake-google/' + kind, context.url);
    url.searchParams.set('callbackURL', String(callbackURL ?? '/'));
    if (errorCallbackURL) url.searchParams.set('errorCallbackURL', String(errorCallbackURL));
    ctx.reply(200, { url: url.toString(), redirect: true });
  };
  add('POST', auth('/sign-in/social'), (ctx) => socialAnswer(ctx, 'sign-in'));
  add('POST', auth('/link-social'), (ctx) => signedIn(ctx) && socialAnswer(ctx, 'link'));

  add('POST', auth('/sign-out'), (ctx) => {
    const found = ctx.session();
    if (found) state.sessions.delete(found.token);
    const headers = context.browser ? { 'set-cookie': `${SESSION_COOKIE}=; Path=/; Secure; HttpOnly; Max-Age=0` } : {};
    ctx.reply(200, { success: true }, headers);
  });

  add('POST', auth('/change-password'), (ctx) => {
    const found = signedIn(ctx);
    if (!found) return;
    const { currentPassword, newPassword, revokeOtherSessions } = ctx.json() ?? {};
    if (found.user.password !== currentPassword) return ctx.error(400, 'INVALID_PASSWORD', 'Invalid password');
    if (typeof newPassword !== 'string' || newPassword.length < MIN_PASSWORD) return ctx.error(400, 'PASSWORD_TOO_SHORT', 'Password too short');
    found.user.password = newPassword;
    if (revokeOtherSessions) for (const [key, s] of state.sessions) if (s.userId === found.user.id && key !== found.token) state.sessions.delete(key);
    ctx.reply(200, { status: true });
  });

  add('POST', auth('/revoke-sessions'), (ctx) => {
    const found = signedIn(ctx);
    if (!found) return;
    for (const [key, s] of state.sessions) if (s.userId === found.user.id) state.sessions.delete(key);
    ctx.reply(200, { status: true });
  });

  // App sign-in: the system browser comes here, "consents" with the outcome the test chose, and goes back to the
  // host's loopback listener with a one-time code bound to the challenge.
  add('GET', '/api/v1/app-auth/google', (ctx) => {
    const challenge = ctx.query.get('challenge');
    const stateParam = ctx.query.get('state');
    const back = ctx.query.get('return');
    if (!isLoopbackReturn(back)) return ctx.error(400, 'INVALID_RETURN', 'The return address must be the loopback callback');
    if (!challenge || !/^[A-Za-z0-9_-]{43}$/.test(challenge) || !stateParam) return ctx.error(400, 'INVALID_REQUEST', 'challenge and state are required');
    const target = new URL(back);
    const { outcome, email, name } = state.consent;
    if (outcome === 'allow') {
      let user = state.users.find((u) => u.email === email);
      if (!user) {
        const refusal = joinRefusal();
        if (refusal) {
          target.searchParams.set('error', refusal);
          return redirectBack(ctx, target, stateParam);
        }
        user = createUser({ name, email, password: null, google: { email } });
      }
      const code = token();
      state.appCodes.set(code, { userId: user.id, challenge, expiresAt: state.now() + state.codeTtlMs });
      target.searchParams.set('code', code);
    } else target.searchParams.set('error', outcome);
    redirectBack(ctx, target, stateParam);
  });

  function redirectBack(ctx, target, stateParam) {
    target.searchParams.set('state', stateParam);
    ctx.reply(302, Buffer.alloc(0), { location: target.toString() });
  }

  add('POST', auth('/app-handoff/exchange'), (ctx) => {
    const { code, verifier } = ctx.json() ?? {};
    const entry = typeof code === 'string' ? state.appCodes.get(code) : undefined;
    // Single use: a code is spent by its first exchange, right or wrong.
    if (entry) state.appCodes.delete(code);
    const challenge = typeof verifier === 'string' ? createHash('sha256').update(verifier).digest('base64url') : null;
    if (!entry || entry.expiresAt <= state.now() || challenge !== entry.challenge) return ctx.error(400, 'INVALID_CODE', 'Invalid or expired code');
    const user = state.users.find((u) => u.id === entry.userId);
    const { key, headers } = startSession(ctx, user);
    ctx.reply(200, { token: key, user: publicUser(user) }, headers);
  });

  // Account routes.
  add('GET', '/api/v1/account/methods', (ctx) => {
    const found = signedIn(ctx);
    if (found) ctx.reply(200, { password: found.user.password !== null, google: found.user.google });
  });

  add('DELETE', '/api/v1/account/google', (ctx) => {
    const found = signedIn(ctx);
    if (!found) return;
    if (found.user.password === null) return ctx.error(409, 'LAST_METHOD', 'Set a password before disconnecting Google');
    found.user.google = null;
    ctx.reply(200, { ok: true });
  });

  add('DELETE', '/api/v1/account', (ctx) => {
    const found = signedIn(ctx);
    if (!found) return;
    const { user } = found;
    const { password, confirmEmail } = ctx.json() ?? {};
    if (user.password !== null) {
      if (password !== user.password) return ctx.error(403, 'INVALID_PASSWORD', 'Invalid password');
    } else {
      if (String(confirmEmail ?? '').toLowerCase() !== user.email) return ctx.error(400, 'EMAIL_MISMATCH', 'Email does not match');
      if (state.now() - found.session.createdAt > 5 * 60_000) return ctx.error(403, 'REAUTH_REQUIRED', 'Sign in again first');
    }
    if (state.users.length === 1) return ctx.error(409, 'LAST_ACCOUNT', 'The only account cannot be deleted');
    const owned = state.workspaces.filter((w) => w.ownerId === user.id && w.members.length > 1);
    if (owned.length) {
      return ctx.reply(409, { error: { code: 'TRANSFER_FIRST', message: 'Transfer ownership first', workspaces: owned.map(({ id, name }) => ({ id, name })) } });
    }
    state.users.splice(state.users.indexOf(user), 1);
    for (const [key, s] of state.sessions) if (s.userId === user.id) state.sessions.delete(key);
    state.workspaces = state.workspaces.filter((w) => w.ownerId !== user.id);
    for (const w of state.workspaces) w.members = w.members.filter((m) => m.userId !== user.id);
    ctx.reply(200, { ok: true });
  });

  /** Only the host's own loopback listener: plain http, 127.0.0.1, a port, the path /callback, nothing else. */
  function isLoopbackReturn(value) {
    if (typeof value !== 'string') return false;
    const found = /^http:\/\/127\.0\.0\.1:(\d{1,5})\/callback$/.exec(value);
    return Boolean(found) && Number(found[1]) >= 1 && Number(found[1]) <= 65535;
  }
  context.isLoopbackReturn = isLoopbackReturn;
  Object.assign(context, { startSession, createUser, joinRefusal });
}
