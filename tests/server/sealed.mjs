// Encrypted documents on the server: `seal` marks page and database documents sealed (their plain copy is deleted,
// their plain connections closed with "SEALED", new ones refused), `unseal/start` lets plain sync in again while a
// decryption runs, `unseal/finish` ends it. For the tests, `scan` looks for texts in everything the server holds
// (documents, blobs, every record) and everything it received (request bodies and socket frames).
const BATCH_MAX = 500;
const KINDS = new Set(['page', 'db']);

function latin1(value) {
  return Buffer.from(value.buffer, value.byteOffset, value.byteLength).toString('latin1');
}

/** Every record the state holds as one text, bytes as Latin-1 so that any plain UTF-8 shows through. */
function recordsText(value, seen = new Set()) {
  if (value === null || value === undefined) return '';
  if (typeof value === 'string') return value;
  if (typeof value !== 'object') return String(value);
  if (seen.has(value)) return '';
  seen.add(value);
  if (value instanceof Uint8Array) return latin1(value);
  if (value instanceof Map) return [...value].map(([k, v]) => recordsText(k, seen) + ' ' + recordsText(v, seen)).join('\n');
  if (value instanceof Set || Array.isArray(value)) return [...value].map((v) => recordsText(v, seen)).join('\n');
  return Object.entries(value).map(([k, v]) => k + ' ' + recordsText(v, seen)).join('\n');
}

export function addSealedRoutes(add, context, sync, requests) {
  const { state } = context;
  state.sealed = { unsealing: new Set(), calls: [], ...state.sealed };
  const docName = (workspaceId, kind, id) => `ws:${workspaceId}:${kind}:${id}`;

  function writer(ctx) {
    const found = ctx.session();
    if (!found) return ctx.error(401, 'UNAUTHORIZED', 'Sign in first'), null;
    const workspace = state.workspaces.find((w) => w.id === ctx.params.id);
    const member = workspace?.members.find((m) => m.userId === found.user.id);
    if (!member) return ctx.error(403, 'FORBIDDEN', 'Not a member'), null;
    if (member.role === 'viewer') return ctx.error(403, 'FORBIDDEN', 'Viewers cannot change encryption'), null;
    return workspace;
  }

  function docsOf(ctx, withKind) {
    const docs = ctx.json()?.docs;
    const valid = Array.isArray(docs) && docs.length > 0 && docs.every((doc) => typeof doc?.id === 'string' && doc.id && (!withKind || KINDS.has(doc.kind)));
    if (!valid) return ctx.error(400, 'INVALID_DOCS', 'docs must list documents'), null;
    if (docs.length > BATCH_MAX) return ctx.error(400, 'TOO_MANY', `At most ${BATCH_MAX} documents a call`), null;
    return docs;
  }

  const sealedName = (workspaceId, id) => ['page', 'db'].map((kind) => docName(workspaceId, kind, id)).find((name) => sync.sealedNames().has(name));

  add('POST', '/api/v1/workspaces/{id}/e2ee/seal', async (ctx) => {
    const workspace = writer(ctx);
    const docs = workspace && docsOf(ctx, true);
    if (!docs) return;
    state.sealed.calls.push({ route: 'seal', docs });
    for (const doc of docs) {
      const name = docName(workspace.id, doc.kind, doc.id);
      state.sealed.unsealing.delete(doc.id);
      await sync.seal(name);
    }
    ctx.reply(200, { sealed: docs.map((doc) => doc.id) });
  });

  add('POST', '/api/v1/workspaces/{id}/e2ee/unseal/start', (ctx) => {
    const workspace = writer(ctx);
    const docs = workspace && docsOf(ctx, false);
    if (!docs) return;
    state.sealed.calls.push({ route: 'unseal/start', docs });
    const names = docs.map((doc) => sealedName(workspace.id, doc.id) ?? (state.sealed.unsealing.has(doc.id) ? null : undefined));
    if (names.some((name) => name === undefined)) return ctx.error(409, 'NOT_SEALED', 'A document is not sealed');
    for (const [i, doc] of docs.entries()) {
      if (names[i]) sync.unseal(names[i]);
      state.sealed.unsealing.add(doc.id);
    }
    ctx.reply(200, { unsealing: docs.map((doc) => doc.id) });
  });

  add('POST', '/api/v1/workspaces/{id}/e2ee/unseal/finish', (ctx) => {
    const workspace = writer(ctx);
    const docs = workspace && docsOf(ctx, false);
    if (!docs) return;
    state.sealed.calls.push({ route: 'unseal/finish', docs });
    const unsealed = docs.filter((doc) => state.sealed.unsealing.delete(doc.id) || !sealedName(workspace.id, doc.id)).map((doc) => doc.id);
    ctx.reply(200, { unsealed });
  });

  return {
    /** How much was received so far, to scan only what comes after. */
    mark: () => ({ requests: requests.length, frames: sync.frames().length }),
    /** Where each of the texts shows up: "doc {name}", "blob {key}", "records", "request {path}", "frame". */
    scan(texts, { since = { requests: 0, frames: 0 } } = {}) {
      const places = [];
      const look = (where, haystack) => {
        for (const text of texts) if (haystack.includes(text)) places.push({ where, text });
      };
      for (const name of sync.names()) look('doc ' + name, latin1(sync.state(name) ?? new Uint8Array()));
      for (const [key, blob] of state.blobs) look('blob ' + key, latin1(blob.bytes));
      const { blobs: _blobs, sync: _sync, ...records } = state;
      // Blobs listed among a workspace's files were looked at already.
      look('records', recordsText(records, new Set(state.blobs.values())));
      for (const request of requests.slice(since.requests)) look(`request ${request.path}`, request.body);
      for (const frame of sync.frames().slice(since.frames)) look('frame', latin1(frame));
      return places;
    },
    unsealing: () => [...state.sealed.unsealing],
  };
}
