// Document sync: the ticket, the listing of changed documents and the WebSocket "/api/sync", served by the
// Hocuspocus server over its `handleConnection`. Documents live in memory (one merged state per name, stamped with
// the time of its last change); a document's frames reach the stored state only after its authentication passed.
//
// Frame layout the socket filter reads (the provider's own): varstring document name, varuint message type, then
// for an authentication frame varuint 0 and the varstring token, for an awareness frame a varuint8array holding
// varuint count and per client varuint id, varuint clock, varstring JSON state.
import { randomBytes } from 'node:crypto';
import { Hocuspocus } from '@hocuspocus/server';
import { WebSocketServer } from 'ws';
import * as Y from 'yjs';

export const CONTENT_VERSION = 6;
export const MEMBERSHIP_CLOSE_CODE = 4001;
const MAX_PAYLOAD = 16 * 1024 * 1024;
const TYPE_AWARENESS = 1;
const TYPE_AUTH = 2;
const MERGE_AFTER = 64;

function reader(bytes) {
  let at = 0;
  const varUint = () => {
    let value = 0;
    let shift = 0;
    for (;;) {
      if (at >= bytes.length) throw new RangeError('frame cut short');
      const byte = bytes[at++];
      value += (byte & 0x7f) * 2 ** shift;
      shift += 7;
      if (byte < 0x80) return value;
      if (shift > 49) throw new RangeError('varuint too long');
    }
  };
  const varBytes = () => {
    const length = varUint();
    if (at + length > bytes.length) throw new RangeError('frame cut short');
    const out = bytes.subarray(at, at + length);
    at += length;
    return out;
  };
  return { varUint, varBytes, varString: () => new TextDecoder().decode(varBytes()) };
}

/** The user ids an awareness update claims, one per non-empty state (a removal claims none). */
function claimedUsers(update) {
  const read = reader(update);
  const users = [];
  for (let count = read.varUint(); count > 0; count--) {
    read.varUint();
    read.varUint();
    const state = JSON.parse(read.varString());
    if (state && typeof state === 'object' && state.user !== undefined) users.push(state.user?.userId);
  }
  return users;
}

export function addSyncRoutes(add, context) {
  const { state } = context;
  state.sync = {
    docs: new Map(),
    tickets: new Map(),
    sealed: new Set(),
    ticketTtlMs: 60_000,
    pageSize: 50,
    refuse: false,
    frames: [],
    ...state.sync,
  };
  const sync = state.sync;
  const sockets = new Set();

  const workspaceOf = (name) => name.split(':')[1] ?? '';
  const kindOf = (name) => name.split(':')[2] ?? '';

  function stored(name) {
    let entry = sync.docs.get(name);
    if (!entry) sync.docs.set(name, (entry = { updates: [], updatedAt: 0 }));
    return entry;
  }

  function store(name, update) {
    const entry = stored(name);
    entry.updates.push(update);
    if (entry.updates.length > MERGE_AFTER) entry.updates = [Y.mergeUpdates(entry.updates)];
    entry.updatedAt = state.now();
  }

  function stateOf(name) {
    const entry = sync.docs.get(name);
    if (!entry || entry.updates.length === 0) return null;
    return entry.updates.length === 1 ? entry.updates[0] : Y.mergeUpdates(entry.updates);
  }

  function userOfTicket(token) {
    const ticket = sync.tickets.get(token);
    return ticket && ticket.expiresAt > state.now() ? ticket.userId : null;
  }

  const hocuspocus = new Hocuspocus({
    quiet: true,
    async onAuthenticate({ token, documentName, connectionConfig }) {
      const userId = userOfTicket(token);
      if (!userId) throw { reason: 'unauthorized' };
      const workspace = state.workspaces.find((w) => w.id === workspaceOf(documentName));
      const member = workspace?.members.find((m) => m.userId === userId);
      if (!member) throw { reason: 'permission-denied' };
      const kind = kindOf(documentName);
      if ((kind === 'page' || kind === 'db') && sync.sealed.has(documentName)) throw { reason: 'SEALED' };
      // A viewer writes only their own user document.
      if (member.role === 'viewer' && documentName !== `ws:${workspace.id}:user:${userId}`) connectionConfig.readOnly = true;
      return { userId };
    },
    async onLoadDocument({ document, documentName }) {
      const saved = stateOf(documentName);
      if (saved) Y.applyUpdate(document, saved);
    },
    async afterLoadDocument({ document, documentName }) {
      // Stored before the acknowledgement goes out: an acknowledged edit is always in the stored state.
      document.on('update', (update) => store(documentName, update));
    },
  });

  const wss = new WebSocketServer({ noServer: true, maxPayload: MAX_PAYLOAD });

  /** Keeps awareness frames whose states name another user than the ticket's from ever being applied. */
  function guard(ws) {
    const entry = { ws, userByDoc: new Map() };
    sockets.add(entry);
    ws.once('close', () => sockets.delete(entry));
    const emit = ws.emit.bind(ws);
    ws.emit = (event, ...args) => {
      if (event !== 'message') return emit(event, ...args);
      const data = new Uint8Array(args[0]);
      sync.frames.push(data);
      try {
        const read = reader(data);
        const name = read.varString();
        const type = read.varUint();
        if (type === TYPE_AUTH && !entry.userByDoc.has(name)) {
          read.varUint();
          entry.userByDoc.set(name, userOfTicket(read.varString()));
        } else if (type === TYPE_AWARENESS) {
          const owner = entry.userByDoc.get(name);
          if (claimedUsers(read.varBytes()).some((userId) => !owner || userId !== owner)) return false;
        }
      } catch {
        // an unreadable frame is Hocuspocus's to refuse
      }
      return emit(event, ...args);
    };
  }

  add('POST', '/api/v1/sync/ticket', (ctx) => {
    const found = ctx.session();
    if (!found) return ctx.error(401, 'UNAUTHORIZED', 'Sign in first');
    if (ctx.json()?.contentVersion !== CONTENT_VERSION) return ctx.error(426, 'CLIENT_TOO_OLD', 'Update the app to sync');
    const ticket = randomBytes(24).toString('base64url');
    const expiresAt = state.now() + sync.ticketTtlMs;
    sync.tickets.set(ticket, { userId: found.user.id, expiresAt });
    ctx.reply(200, { ticket, expiresAt: new Date(expiresAt).toISOString() });
  });

  add('GET', '/api/v1/workspaces/{id}/docs', (ctx) => {
    const found = ctx.session();
    if (!found) return ctx.error(401, 'UNAUTHORIZED', 'Sign in first');
    const workspace = state.workspaces.find((w) => w.id === ctx.params.id);
    if (!workspace?.members.some((m) => m.userId === found.user.id)) return ctx.error(403, 'FORBIDDEN', 'Not a member');
    const since = ctx.query.has('since') ? Date.parse(ctx.query.get('since')) : -Infinity;
    if (Number.isNaN(since)) return ctx.error(400, 'INVALID_SINCE', 'since is not a time');
    let after = null;
    if (ctx.query.has('cursor')) {
      try {
        after = JSON.parse(Buffer.from(ctx.query.get('cursor'), 'base64url').toString('utf8'));
      } catch {
        return ctx.error(400, 'INVALID_CURSOR', 'Unreadable cursor');
      }
    }
    const prefix = `ws:${workspace.id}:`;
    // Ordered by time then name, so a cursor (the last time and name given) splits equal times cleanly.
    const all = [...sync.docs]
      .filter(([name, entry]) => name.startsWith(prefix) && entry.updates.length > 0 && entry.updatedAt >= since)
      .map(([name, entry]) => ({ name, at: entry.updatedAt }))
      .sort((a, b) => a.at - b.at || (a.name < b.name ? -1 : a.name > b.name ? 1 : 0))
      .filter((doc) => !after || doc.at > after.at || (doc.at === after.at && doc.name > after.name));
    const page = all.slice(0, sync.pageSize);
    const answer = { docs: page.map((doc) => ({ name: doc.name, updatedAt: new Date(doc.at).toISOString() })) };
    if (all.length > page.length) {
      const last = page[page.length - 1];
      answer.nextCursor = Buffer.from(JSON.stringify({ at: last.at, name: last.name })).toString('base64url');
    }
    ctx.reply(200, answer);
  });

  return {
    hocuspocus,
    upgrade(req, socket, head) {
      if (sync.refuse) return socket.destroy();
      wss.handleUpgrade(req, socket, head, (ws) => {
        guard(ws);
        hocuspocus.handleConnection(ws, req);
      });
    },
    /** The server's state of a document (null when it holds none). */
    state: stateOf,
    /** The server's document as a fresh Y.Doc, for comparing. */
    doc(name) {
      const doc = new Y.Doc();
      const saved = stateOf(name);
      if (saved) Y.applyUpdate(doc, saved);
      return doc;
    },
    /** A change made elsewhere: applied to the live document (and so sent to its clients) or to the stored one. */
    change(name, update) {
      const live = hocuspocus.documents.get(name);
      if (live) Y.applyUpdate(live, update);
      else store(name, update);
    },
    /** Changes a member's role (null removes them) and ends that user's sync sockets on the workspace. */
    setRole(workspaceId, userId, role) {
      const workspace = state.workspaces.find((w) => w.id === workspaceId);
      if (!workspace) throw new Error('no workspace ' + workspaceId);
      workspace.members = workspace.members.filter((m) => m.userId !== userId);
      if (role) workspace.members.push({ userId, role });
      for (const entry of sockets) {
        const names = [...entry.userByDoc].filter(([name, user]) => user === userId && workspaceOf(name) === workspaceId);
        if (names.length > 0) entry.ws.close(MEMBERSHIP_CLOSE_CODE, 'membership-changed');
      }
    },
    /** Cuts every sync socket at once, as a lost network would. */
    dropSockets() {
      for (const entry of sockets) entry.ws.terminate();
    },
    socketCount: () => sockets.size,
    names: () => [...sync.docs.keys()],
    sealedNames: () => sync.sealed,
    frames: () => sync.frames,
    /** Seals a page or database document: its plain copy goes, its plain connections close with "SEALED". */
    async seal(name) {
      sync.sealed.add(name);
      const live = hocuspocus.documents.get(name);
      if (live) {
        for (const { connection } of [...live.connections.values()]) connection.close({ reason: 'SEALED' });
        await hocuspocus.unloadDocument(live);
      }
      sync.docs.delete(name);
    },
    unseal(name) {
      sync.sealed.delete(name);
    },
    close() {
      for (const entry of sockets) entry.ws.terminate();
      wss.close();
    },
  };
}
