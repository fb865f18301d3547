// The account key record of end-to-end encryption: one per user, kept as sent, with the fingerprint the server
// lists. Switches: `options.e2ee` (or `state.info.features.e2ee`) offers encryption; `state.e2ee.wrongFingerprint`
// makes the server list a fingerprint that is not the key's, as a lying server would.
import { createHash } from 'node:crypto';

const FIELDS = ['publicKey', 'wrappedByPassphrase', 'wrappedByRecovery'];

export function fingerprintOf(publicKey) {
  return createHash('sha256').update(Buffer.from(publicKey, 'base64')).digest().subarray(0, 20).toString('hex');
}

export function addE2eeRoutes(add, { state }, options = {}) {
  state.e2ee = { records: new Map(), wrongFingerprint: false };
  if (options.e2ee) state.info.features = { ...state.info.features, e2ee: true };

  const listed = (record) => ({ ...record, fingerprint: state.e2ee.wrongFingerprint ? 'f'.repeat(40) : record.fingerprint });

  add('GET', '/api/v1/e2ee/me', (ctx) => {
    const found = ctx.session();
    if (!found) return ctx.error(401, 'UNAUTHORIZED', 'Sign in first');
    const record = state.e2ee.records.get(found.user.id);
    if (!record) return ctx.error(404, 'NO_KEY', 'No encryption key set up');
    ctx.reply(200, listed(record));
  });

  add('PUT', '/api/v1/e2ee/me', (ctx) => {
    const found = ctx.session();
    if (!found) return ctx.error(401, 'UNAUTHORIZED', 'Sign in first');
    const body = ctx.json() ?? {};
    const kdf = body.kdf;
    if (!['create', 'rewrap', 'reset'].includes(body.mode)) return ctx.error(400, 'INVALID_MODE', 'Unknown mode');
    if (FIELDS.some((name) => typeof body[name] !== 'string' || !body[name]) || typeof kdf !== 'object' || kdf === null) {
      return ctx.error(400, 'INVALID_KEY', 'The key record is incomplete');
    }
    const current = state.e2ee.records.get(found.user.id);
    if (body.mode === 'create' && current) return ctx.error(409, 'KEY_EXISTS', 'A key is already set up');
    if (body.mode !== 'create' && !current) return ctx.error(404, 'NO_KEY', 'No encryption key set up');
    if (body.mode === 'rewrap' && current.publicKey !== body.publicKey) return ctx.error(409, 'KEY_MISMATCH', 'The key changed');
    const record = {
      publicKey: body.publicKey,
      kdf,
      wrappedByPassphrase: body.wrappedByPassphrase,
      wrappedByRecovery: body.wrappedByRecovery,
      fingerprint: fingerprintOf(body.publicKey),
    };
    state.e2ee.records.set(found.user.id, record);
    ctx.reply(200, listed(record));
  });
}
