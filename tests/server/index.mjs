// A loopback server that speaks the application's server interface, for tests. Everything lives in memory; each
// test starts its own on 127.0.0.1 and a port the system picks. See CONTEXT.md for the routes and switches.
import { readFile, stat } from 'node:fs/promises';
import { createServer as createHttpsServer } from 'node:https';
import { createServer as createHttpServer } from 'node:http';
import { extname, join, normalize, sep } from 'node:path';
import { addAuthRoutes, sessionOf } from './auth.mjs';
import { addAiRoutes } from './ai.mjs';
import { addAiProviderRoutes } from './ai-provider.mjs';
import { addChatRoutes } from './chat.mjs';
import { addE2eeRoutes } from './e2ee.mjs';
import { addBackupExportRoutes } from './backup-export.mjs';
import { createFaults, spoil } from './faults.mjs';
import { addStubRoutes } from './stubs.mjs';
import { addPreviewRoutes } from './previews.mjs';
import { addGoogleConsentRoutes } from './google-consent.mjs';
import { addUpdateRoutes } from './updates.mjs';
import { addSyncRoutes } from './sync.mjs';
import { addWorkspaceKeyRoutes } from './workspace-keys.mjs';
import { addSealedRoutes } from './sealed.mjs';
import { addWorkspaceRoutes, workspaceSwitches } from './workspaces.mjs';
import { addMemberRoutes } from './members.mjs';
import { addApiTokenRoutes } from './api-tokens.mjs';
import { addServerFileRoutes } from './server-files.mjs';
import { makeTestCa } from './tls.mjs';

export { makeTestCa } from './tls.mjs';

export const DEFAULT_ORIGINS = ['norvane://app'];
const ALLOW_METHODS = 'GET, POST, HEAD, PUT, PATCH, DELETE';
const ALLOW_HEADERS = 'authorization, content-type, x-norvane-sealed';
const EXPOSE_HEADERS = 'set-auth-token, content-disposition';
const TYPES = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.mjs': 'text/javascript', '.css': 'text/css',
  '.json': 'application/json', '.wasm': 'application/wasm', '.svg': 'image/svg+xml', '.png': 'image/png', '.ico': 'image/x-icon',
  '.woff2': 'font/woff2', '.webmanifest': 'application/manifest+json', '.txt': 'text/plain' };

function defaultState(options) {
  return {
    info: { name: 'Test server', version: '0.2.0', signup: 'open', email: true, ...options.info },
    health: { status: 200, body: { ok: true }, ...options.health },
    users: [],
    sessions: new Map(),
    resetTokens: new Map(),
    verifyTokens: new Map(),
    appCodes: new Map(),
    consent: { outcome: 'allow', email: 'google.user@example.test', name: 'Google User', ...options.consent },
    requireVerification: false,
    memberLimit: options.memberLimit ?? Infinity,
    workspaces: [],
    blobs: new Map(),
    unusedFiles: new Map(),
    fileScanFails: false,
    maxFileBytes: options.maxFileBytes ?? 10 * 1024 * 1024,
    imagesOnly: options.imagesOnly ?? false,
    quotaBytes: options.quotaBytes ?? Infinity,
    previews: new Map(),
    codeTtlMs: 60_000,
    now: options.now ?? (() => Date.now()),
  };
}

async function readAll(req) {
  const chunks = [];
  for await (const chunk of req) chunks.push(chunk);
  return Buffer.concat(chunks);
}

/** The upload body as an `alterBody` rule leaves it: its first byte changed, so its hash no longer matches. */
function alterBody(rule, body) {
  if (!rule?.alterBody || body.length === 0) return body;
  const out = Buffer.from(body);
  out[0] ^= 0x01;
  return out;
}

// An answer that never ends on its own: chunks until the client goes away, bounded so a client that keeps
// reading cannot keep the server busy for ever.
const ENDLESS_CHUNK = Buffer.alloc(65536, 0x41);
const ENDLESS_LIMIT = 512 * 1024 * 1024;

function sendEndless(res, status, headers) {
  delete headers['content-length'];
  res.writeHead(status, headers);
  let sent = 0;
  const pump = () => {
    while (!res.destroyed && sent < ENDLESS_LIMIT) {
      sent += ENDLESS_CHUNK.length;
      if (!res.write(ENDLESS_CHUNK)) return void res.once('drain', pump);
    }
    if (!res.destroyed) res.end();
  };
  res.on('close', () => (sent = ENDLESS_LIMIT));
  pump();
}

function compile(pattern) {
  if (pattern instanceof RegExp) return pattern;
  const names = [];
  const source = pattern.replace(/[.*+?^$()|[\]\\]/g, '\\$&').replace(/\{(\w+)\}/g, (_all, name) => {
    names.push(name);
    return '([^/]+)';
  });
  const regex = new RegExp('^' + source + '$');
  regex.names = names;
  return regex;
}

export async function startTestServer(options = {}) {
  const tls = options.tls === false ? null : options.ca ?? makeTestCa();
  const origins = options.origins ?? DEFAULT_ORIGINS;
  const browser = Boolean(options.staticDir);
  const state = defaultState(options);
  const requests = [];
  const outbox = [];
  const faults = createFaults();
  const routes = [];
  const custom = [];
  let upgrade = null;

  // A route with `streamBody` reads the request body itself (ctx.readBody), so it can stop at a size.
  const add = (list) => (method, pattern, handler, { streamBody = false } = {}) =>
    list.push({ method: method.toUpperCase(), regex: compile(pattern), handler, streamBody });
  const route = add(custom);
  const context = { state, outbox, browser, url: '' };
  addAuthRoutes(add(routes), context);
  addWorkspaceRoutes(add(routes));
  addServerFileRoutes(add(routes));
  addStubRoutes(add(routes), context);
  addE2eeRoutes(add(routes), context, options);
  addGoogleConsentRoutes(add(routes), context);
  addUpdateRoutes(add(routes), options.updatesDir);
  const sync = addSyncRoutes(add(routes), context);
  addWorkspaceKeyRoutes(add(routes), context, sync);
  addBackupExportRoutes(add(routes));
  const sealed = addSealedRoutes(add(routes), context, sync, requests);
  addPreviewRoutes(add(routes));
  addMemberRoutes(add(routes), context, sync);
  addApiTokenRoutes(add(routes), context);
  const ai = addAiRoutes(add(routes), context);
  const provider = addAiProviderRoutes(add(routes), context);
  addChatRoutes(add(routes), context);

  function corsHeaders(origin) {
    if (!origin || !origins.includes(origin)) return {};
    return { 'access-control-allow-origin': origin, vary: 'Origin', 'access-control-expose-headers': EXPOSE_HEADERS };
  }

  async function serveStatic(ctx) {
    const root = normalize(options.staticDir);
    let file = normalize(join(root, decodeURIComponent(ctx.path)));
    if (file !== root && !file.startsWith(root + sep)) return ctx.error(404, 'NOT_FOUND', 'Not found');
    const isFile = await stat(file).then((s) => s.isFile(), () => false);
    if (!isFile) file = join(root, 'index.html');
    const body = await readFile(file);
    ctx.reply(200, body, { 'content-type': TYPES[extname(file)] ?? 'application/octet-stream', 'cache-control': 'no-store' });
  }

  async function handle(req, res) {
    const url = new URL(req.url, context.url);
    const method = req.method.toUpperCase();
    const pick = (wanted) => {
      for (const entry of [...custom, ...routes]) {
        const found = entry.method === wanted && entry.regex.exec(url.pathname);
        if (found) return { entry, found };
      }
      return null;
    };
    const hit = pick(method) ?? (method === 'HEAD' ? pick('GET') : null);
    const rule = faults.take(method, url.pathname);
    const streamed = Boolean(hit?.entry.streamBody) && !rule?.status && !rule?.reset;
    const body = streamed ? Buffer.alloc(0) : alterBody(rule, await readAll(req));
    const origin = req.headers.origin;
    const seen = { method, path: url.pathname, query: Object.fromEntries(url.searchParams), headers: { ...req.headers }, origin: origin ?? null, body: body.toString('utf8') };
    requests.push(seen);
    if (rule?.delayMs) await new Promise((resolve) => setTimeout(resolve, rule.delayMs));
    if (rule?.reset) {
      req.socket.destroy();
      return;
    }
    const cors = corsHeaders(origin);
    const ctx = {
      req, res, method, url, path: url.pathname, query: url.searchParams, body, params: {}, state, origin, cors,
      json() {
        try {
          return body.length ? JSON.parse(body.toString('utf8')) : {};
        } catch {
          return null;
        }
      },
      reply(status, payload, headers = {}) {
        // The route ran and its change stands; only the answer is lost on the way.
        if (rule?.dropAnswer) return void req.socket.destroy();
        let bytes = Buffer.isBuffer(payload) ? payload : payload === undefined ? Buffer.alloc(0) : Buffer.from(JSON.stringify(payload));
        let all = { ...(Buffer.isBuffer(payload) ? {} : { 'content-type': 'application/json' }), ...cors, ...headers };
        ({ headers: all, body: bytes } = spoil(rule, all, bytes));
        if (rule?.endless) return sendEndless(res, status, all);
        if (rule && 'contentLength' in rule) {
          if (rule.contentLength !== null) all['content-length'] = String(rule.contentLength);
        } else all['content-length'] = String(bytes.length);
        res.writeHead(status, all);
        res.end(method === 'HEAD' ? undefined : bytes);
      },
      error(status, code, message) {
        ctx.reply(status, { error: { code, message: message ?? code } });
      },
      /**
       * The body of a streamed route, or null once more than `limit` bytes came. The rest is read and dropped, not
       * kept, so the client still sees the answer rather than a cut connection.
       */
      readBody(limit = Infinity) {
        return new Promise((resolve, reject) => {
          const chunks = [];
          let size = 0;
          req.on('data', (chunk) => {
            size += chunk.length;
            if (size <= limit) chunks.push(chunk);
            else chunks.length = 0;
          });
          req.on('error', reject);
          req.on('end', () => {
            seen.bodySize = size;
            resolve(size > limit ? null : alterBody(rule, Buffer.concat(chunks)));
          });
        });
      },
      discardBody() {
        return ctx.readBody(0).then(() => undefined);
      },
    };
    ctx.session = () => sessionOf(ctx, context);
    if (method === 'OPTIONS') {
      if (!cors['access-control-allow-origin']) return ctx.reply(403, Buffer.alloc(0));
      return ctx.reply(204, Buffer.alloc(0), {
        'access-control-allow-methods': ALLOW_METHODS,
        'access-control-allow-headers': ALLOW_HEADERS,
        'access-control-max-age': '600',
      });
    }
    if (rule?.status) return ctx.error(rule.status, rule.code ?? 'FAULT', rule.message ?? 'Injected failure');
    if (hit) {
      (hit.entry.regex.names ?? []).forEach((name, i) => (ctx.params[name] = decodeURIComponent(hit.found[i + 1])));
      return hit.entry.handler(ctx);
    }
    if (browser && !url.pathname.startsWith('/api/')) return serveStatic(ctx);
    ctx.error(404, 'NOT_FOUND', 'No such route');
  }

  const listener = (req, res) =>
    handle(req, res).catch((failure) => {
      if (!res.headersSent) res.writeHead(500, { 'content-type': 'application/json' });
      res.end(JSON.stringify({ error: { code: 'INTERNAL', message: String(failure?.message ?? failure) } }));
    });
  const server = tls ? createHttpsServer({ key: tls.key, cert: tls.cert }, listener) : createHttpServer(listener);
  const sockets = new Set();
  server.on('connection', (socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
  });
  server.on('upgrade', (req, socket, head) => {
    const path = new URL(req.url, context.url).pathname;
    if (path === '/api/sync') (upgrade ?? sync.upgrade)(req, socket, head);
    else socket.destroy();
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(options.port ?? 0, '127.0.0.1', resolve);
  });
  const { port } = server.address();
  context.url = `${tls ? 'https' : 'http'}://127.0.0.1:${port}`;
  context.port = port;

  return {
    url: context.url,
    port,
    certFile: tls?.certFile ?? null,
    caFile: tls?.caFile ?? null,
    spki: tls?.spki ?? null,
    ca: tls,
    requests,
    outbox,
    faults,
    state,
    route,
    onUpgrade(handler) {
      upgrade = handler;
    },
    sync,
    sealed,
    workspaces: workspaceSwitches(sync),
    ai,
    provider,
    close() {
      sync.close();
      for (const socket of sockets) socket.destroy();
      return new Promise((resolve) => server.close(() => resolve()));
    },
  };
}
