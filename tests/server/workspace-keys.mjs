// Workspace keys of end-to-end encryption: per workspace the current epoch, each member's grants, the epochs' chain
// links and rosters, admissions, each member's anchor and the nodes being unsealed. The server holds no key of its
// own except while a switch makes it play the man in the middle.
//
// `state.workspaceKeys`: `of(workspaceId)` (the stored record), `removeMember`, `setRole`, `announce`, and the
// switches `mitmGrants`, `anchor` ('withhold' | 'swap' | 'garbage' | null), `mitmWaiting`, `epochConflict`.
import { webcrypto } from 'node:crypto';

const subtle = webcrypto.subtle;
const ECDH = { name: 'ECDH', namedCurve: 'P-256' };
const label = (parts) => new TextEncoder().encode(parts.map(String).join('\0'));
const b64 = (bytes) => Buffer.from(bytes).toString('base64');
const canonical = (text) => b64(Buffer.from(text, 'base64'));
const isText = (value) => typeof value === 'string' && value.length > 0;

async function ecdh(privateKey, publicText) {
  const publicKey = await subtle.importKey('spki', Buffer.from(publicText, 'base64'), ECDH, true, []);
  return new Uint8Array(await subtle.deriveBits({ name: 'ECDH', public: publicKey }, privateKey, 256));
}

/** A KeyGrant made by the server in a member's name: the client's layout, the server's key pair and key. */
async function forgeGrant(place, serverPair, rawKey) {
  const ephemeral = await subtle.generateKey(ECDH, true, ['deriveBits']);
  const ephemeralPublic = b64(new Uint8Array(await subtle.exportKey('spki', ephemeral.publicKey)));
  const info = label(['norvane-e2ee', 'grant', place.workspaceId, place.epoch, place.recipientId, canonical(place.recipientPublic),
    place.granterId, canonical(serverPair.publicText), ephemeralPublic]);
  const material = Buffer.concat([await ecdh(ephemeral.privateKey, place.recipientPublic), await ecdh(serverPair.privateKey, place.recipientPublic)]);
  const base = await subtle.importKey('raw', material, 'HKDF', false, ['deriveKey']);
  const key = await subtle.deriveKey({ name: 'HKDF', hash: 'SHA-256', salt: new Uint8Array(0), info }, base, { name: 'AES-GCM', length: 256 }, false, ['encrypt']);
  const iv = webcrypto.getRandomValues(new Uint8Array(12));
  const sealed = new Uint8Array(await subtle.encrypt({ name: 'AES-GCM', iv, additionalData: info }, key, rawKey));
  return { wrappedKey: b64(Buffer.concat([Buffer.of(2), iv, sealed])), ephemeralPublic };
}

export function addWorkspaceKeyRoutes(add, { state }, sync) {
  const records = new Map();
  let serverPair = null;
  const serverKeys = new Map();

  const keys = {
    mitmGrants: false,
    anchor: null,
    mitmWaiting: false,
    epochConflict: false,
    of(workspaceId) {
      let record = records.get(workspaceId);
      if (!record) {
        record = { currentEpoch: 0, epochs: [], grants: [], admissions: [], anchors: new Map(), unsealing: [] };
        records.set(workspaceId, record);
      }
      return record;
    },
    /** Tells every open client of the workspace that its keys changed, on its index document. */
    announce(workspaceId) {
      sync.hocuspocus.documents.get(`ws:${workspaceId}:index`)?.broadcastStateless(JSON.stringify({ type: 'e2ee' }));
    },
    /** A role change or (null) a removal: the user's sync sockets close with 4001 and the keys are announced. */
    setRole(workspaceId, userId, role) {
      sync.setRole(workspaceId, userId, role);
      keys.announce(workspaceId);
    },
    removeMember(workspaceId, userId) {
      keys.setRole(workspaceId, userId, null);
    },
  };
  state.workspaceKeys = keys;

  async function serverPairNow() {
    if (!serverPair) {
      const pair = await subtle.generateKey(ECDH, false, ['deriveBits']);
      serverPair = { privateKey: pair.privateKey, publicText: b64(new Uint8Array(await subtle.exportKey('spki', pair.publicKey))) };
    }
    return serverPair;
  }

  function serverKey(workspaceId, epoch) {
    const name = workspaceId + '/' + epoch;
    if (!serverKeys.has(name)) serverKeys.set(name, webcrypto.getRandomValues(new Uint8Array(32)));
    return serverKeys.get(name);
  }

  function member(ctx) {
    const found = ctx.session();
    if (!found) return ctx.error(401, 'UNAUTHORIZED', 'Sign in first'), null;
    const workspace = state.workspaces.find((w) => w.id === ctx.params.id);
    const role = workspace?.members.find((m) => m.userId === found.user.id)?.role;
    if (!role) return ctx.error(403, 'FORBIDDEN', 'Not a member'), null;
    return { userId: found.user.id, workspace, role, record: keys.of(workspace.id) };
  }

  const holds = (record, userId, epoch) => record.grants.some((g) => g.userId === userId && g.epoch === epoch);
  const accountKey = (userId) => state.e2ee.records.get(userId) ?? null;
  /** A grant names its granter's account key, which must be the caller's own. */
  const ownKey = (found, granterPublicKey) => accountKey(found.userId)?.publicKey === granterPublicKey;
  const memberIds = (workspace) => workspace.members.map((m) => m.userId);

  async function grantsFor(found) {
    const mine = found.record.grants.filter((g) => g.userId === found.userId);
    if (!keys.mitmGrants) {
      return mine.map(({ epoch, wrappedKey, ephemeralPublic, grantedBy, granterPublicKey }) => ({ epoch, wrappedKey, ephemeralPublic, grantedBy, granterPublicKey }));
    }
    const pair = await serverPairNow();
    const forged = [];
    for (const g of mine) {
      const place = { workspaceId: found.workspace.id, epoch: g.epoch, recipientId: g.userId, recipientPublic: g.publicKey, granterId: g.grantedBy };
      forged.push({ epoch: g.epoch, ...(await forgeGrant(place, pair, serverKey(found.workspace.id, g.epoch))), grantedBy: g.grantedBy, granterPublicKey: pair.publicText });
    }
    return forged;
  }

  function anchorFor(found) {
    const own = found.record.anchors.get(found.userId) ?? null;
    if (keys.anchor === 'withhold') return null;
    if (keys.anchor === 'garbage') return b64(webcrypto.getRandomValues(new Uint8Array(65)));
    if (keys.anchor === 'swap') {
      const other = [...found.record.anchors].find(([userId]) => userId !== found.userId);
      return other ? other[1] : null;
    }
    return own;
  }

  add('GET', '/api/v1/workspaces/{id}/e2ee', async (ctx) => {
    const found = member(ctx);
    if (!found) return;
    const { record, workspace } = found;
    const current = record.currentEpoch;
    const ids = memberIds(workspace);
    const keyholders = current > 0 ? ids.filter((id) => holds(record, id, current)) : [];
    const keyholderKeys = keyholders.filter(accountKey).map((id) => ({ id, publicKey: accountKey(id).publicKey, fingerprint: accountKey(id).fingerprint }));
    const pair = keys.mitmWaiting ? await serverPairNow() : null;
    const waiting = current === 0 ? [] : ids
      .filter((id) => accountKey(id) && !holds(record, id, current))
      .map((id) => ({
        id,
        publicKey: pair ? pair.publicText : accountKey(id).publicKey,
        name: state.users.find((u) => u.id === id)?.name ?? '',
        fingerprint: accountKey(id).fingerprint,
      }));
    // A rotation is due while someone holding the current key is no longer a member.
    const rotationNeeded = current > 0 && record.grants.some((g) => g.epoch === current && !ids.includes(g.userId));
    ctx.reply(200, {
      currentEpoch: current,
      keyholders,
      keyholderKeys,
      waiting,
      rotationNeeded,
      grants: await grantsFor(found),
      epochs: record.epochs.map(({ epoch, chain, roster }) => (chain ? { epoch, chain, roster } : { epoch, roster })),
      admissions: record.admissions.map(({ epoch, userId, record: sealed }) => ({ epoch, userId, record: sealed })),
      anchor: anchorFor(found),
      unsealing: [...record.unsealing],
    });
  });

  const grantShape = (g, withEpoch) =>
    g && isText(g.userId) && isText(g.publicKey) && isText(g.wrappedKey) && isText(g.ephemeralPublic) && (!withEpoch || Number.isInteger(g.epoch));

  add('POST', '/api/v1/workspaces/{id}/e2ee/epochs', (ctx) => {
    const found = member(ctx);
    if (!found) return;
    if (found.role === 'viewer') return ctx.error(403, 'FORBIDDEN', 'Viewers cannot start epochs');
    const { epoch, grants, granterPublicKey, chain, roster } = ctx.json() ?? {};
    if (!Number.isInteger(epoch) || epoch < 1 || !Array.isArray(grants) || grants.length === 0 || !grants.every((g) => grantShape(g, false))
      || !isText(granterPublicKey) || !isText(roster) || (epoch > 1 ? !isText(chain) : chain != null)) {
      return ctx.error(400, 'INVALID_EPOCH', 'The epoch is incomplete');
    }
    if (!ownKey(found, granterPublicKey)) return ctx.error(400, 'KEY_MISMATCH', "The granter's key is not the caller's");
    const { record } = found;
    const current = record.currentEpoch;
    if (keys.epochConflict || epoch !== current + 1 || (current > 0 && !holds(record, found.userId, current))) {
      return ctx.error(409, 'EPOCH_CONFLICT', 'Another epoch was started first');
    }
    const ids = memberIds(found.workspace);
    if (!grants.every((g) => ids.includes(g.userId))) return ctx.error(400, 'NOT_A_MEMBER', 'Grants go to members only');
    record.currentEpoch = epoch;
    record.epochs.push({ epoch, chain: epoch > 1 ? chain : null, roster });
    for (const g of grants) {
      record.grants.push({ userId: g.userId, publicKey: g.publicKey, epoch, wrappedKey: g.wrappedKey, ephemeralPublic: g.ephemeralPublic, grantedBy: found.userId, granterPublicKey });
    }
    keys.announce(found.workspace.id);
    ctx.reply(200, {});
  });

  add('POST', '/api/v1/workspaces/{id}/e2ee/grants', (ctx) => {
    const found = member(ctx);
    if (!found) return;
    const { grants, granterPublicKey, admissions = [] } = ctx.json() ?? {};
    if (!Array.isArray(grants) || !grants.every((g) => grantShape(g, true)) || !isText(granterPublicKey) || !Array.isArray(admissions)
      || !admissions.every((a) => a && isText(a.userId) && Number.isInteger(a.epoch) && isText(a.record))) {
      return ctx.error(400, 'INVALID_GRANTS', 'The grants are incomplete');
    }
    if (!ownKey(found, granterPublicKey)) return ctx.error(400, 'KEY_MISMATCH', "The granter's key is not the caller's");
    const { record } = found;
    if (!grants.every((g) => holds(record, found.userId, g.epoch))) return ctx.error(403, 'NOT_A_KEYHOLDER', 'Only a holder of an epoch grants it');
    const ids = memberIds(found.workspace);
    if (!grants.every((g) => ids.includes(g.userId))) return ctx.error(400, 'NOT_A_MEMBER', 'Grants go to members only');
    let added = 0;
    for (const g of grants) {
      if (holds(record, g.userId, g.epoch)) continue;
      record.grants.push({ userId: g.userId, publicKey: g.publicKey, epoch: g.epoch, wrappedKey: g.wrappedKey, ephemeralPublic: g.ephemeralPublic, grantedBy: found.userId, granterPublicKey });
      added++;
    }
    for (const a of admissions) {
      record.admissions = record.admissions.filter((b) => !(b.userId === a.userId && b.epoch === a.epoch));
      record.admissions.push({ epoch: a.epoch, userId: a.userId, record: a.record });
    }
    keys.announce(found.workspace.id);
    ctx.reply(200, { added });
  });

  add('PUT', '/api/v1/workspaces/{id}/e2ee/anchor', (ctx) => {
    const found = member(ctx);
    if (!found) return;
    const { record: sealed } = ctx.json() ?? {};
    if (!isText(sealed)) return ctx.error(400, 'INVALID_ANCHOR', 'The anchor is missing');
    if (found.record.anchors.has(found.userId)) return ctx.error(409, 'ANCHOR_EXISTS', 'An anchor is already stored');
    found.record.anchors.set(found.userId, sealed);
    keys.announce(found.workspace.id);
    ctx.reply(200, {});
  });

}

