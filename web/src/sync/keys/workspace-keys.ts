// Workspace key synchronisation: taking keys from grants only when they can be verified, starting and rotating
// epochs, and giving keys to approved members. A key is verified by this person's own anchor (sealed with a key
// only their account derives) or by the chain link from an epoch the device already trusts; nothing the server
// says on its own is ever enough.
import {
  epochKeyHash,
  fromBase64,
  keyFingerprint,
  keyHashesEqual,
  keysEqual,
  canonicalPublicKey,
  deriveAnchorKey,
  makeChainLink,
  openAdmission,
  openAnchor,
  openGrant,
  openRoster,
  sealAdmission,
  sealAnchor,
  sealGrant,
  sealRoster,
  toBase64,
  verifyChainLink,
  wipe,
  type RosterEntry,
} from '../e2ee-core';
import type { DeviceKeyStore } from './device-key-store';
import { GRANT_WITHOUT_GRANTER, KEYS_KEEP_CHANGING, NO_CURRENT_KEY, WaitingForAccessError } from './trust-texts';
import { isServerCode, type ListedKey, type NewGrant, type ViewGrant, type WorkspaceE2eeCalls, type WorkspaceE2eeView } from './workspace-e2ee-calls';

export interface KeyContext {
  repo: WorkspaceE2eeCalls;
  store: DeviceKeyStore;
  accountId: string;
  workspaceId: string;
  account: { privateKey: CryptoKey; publicKey: string };
}

export interface TrustResult {
  /** Who granted the key this person's anchor vouches for, when that is someone else. */
  sharedBy: { userId: string; publicKey: string } | null;
  /** Epochs whose grants could not be opened or verified; none of them is stored. */
  unverified: number[];
}

export interface AnchorValue {
  epoch: number;
  keyHash: Uint8Array;
}

export const BAD_ANCHOR = 'bad' as const;
export type AnchorRead = AnchorValue | typeof BAD_ANCHOR | null;

export type Role = string;
export type RoleOf = (userId: string) => Role | null | undefined;

const isValid = (anchor: AnchorRead): anchor is AnchorValue => anchor !== null && anchor !== BAD_ANCHOR;
const vouches = (anchor: AnchorRead, epoch: number, hash: Uint8Array) => isValid(anchor) && anchor.epoch === epoch && keyHashesEqual(anchor.keyHash, hash);
const anchorPlace = (ctx: KeyContext) => ({ userId: ctx.accountId, workspaceId: ctx.workspaceId, publicKey: ctx.account.publicKey });

/** The view's anchor opened with this account's own key pair: null when there is none, bad when it does not open. */
export async function readAnchor(ctx: KeyContext, view: WorkspaceE2eeView): Promise<AnchorRead> {
  if (view.anchor === null) return null;
  try {
    const anchorKey = await deriveAnchorKey(ctx.account.privateKey, ctx.accountId, ctx.account.publicKey);
    return await openAnchor(anchorKey, anchorPlace(ctx), fromBase64(view.anchor));
  } catch {
    return BAD_ANCHOR;
  }
}

/** Stores a new anchor; when one is stored already, that one is read and used instead. */
export async function writeAnchor(ctx: KeyContext, epoch: number, keyHash: Uint8Array): Promise<AnchorRead> {
  const anchorKey = await deriveAnchorKey(ctx.account.privateKey, ctx.accountId, ctx.account.publicKey);
  const record = await sealAnchor(anchorKey, anchorPlace(ctx), epoch, keyHash);
  try {
    await ctx.repo.putAnchor(toBase64(record));
    return { epoch, keyHash };
  } catch (error) {
    if (!isServerCode(error, 'ANCHOR_EXISTS')) throw error;
    return readAnchor(ctx, await ctx.repo.getWorkspaceE2ee());
  }
}

/** Opens one of this account's grants; a grant that does not say who made it is refused. */
export async function openWorkspaceGrant(ctx: KeyContext, grant: ViewGrant, options: { extractable?: boolean } = {}): Promise<CryptoKey> {
  if (!grant.grantedBy || !grant.granterPublicKey) throw new Error(GRANT_WITHOUT_GRANTER);
  const place = {
    workspaceId: ctx.workspaceId,
    epoch: grant.epoch,
    recipientId: ctx.accountId,
    recipientPublic: ctx.account.publicKey,
    granterId: grant.grantedBy,
    granterPublic: grant.granterPublicKey,
  };
  return openGrant(place, ctx.account.privateKey, fromBase64(grant.wrappedKey), grant.ephemeralPublic, options);
}

/** Runs `work` on an extractable key's raw bytes, which are wiped after. */
async function withRaw<T>(key: CryptoKey, work: (raw: Uint8Array<ArrayBuffer>) => Promise<T>): Promise<T> {
  const raw = new Uint8Array(await crypto.subtle.exportKey('raw', key));
  try {
    return await work(raw);
  } finally {
    wipe(raw);
  }
}

/** The same key as one the device may keep: never extractable again. */
const keepable = (key: CryptoKey) => withRaw(key, (raw) => crypto.subtle.importKey('raw', raw, { name: 'AES-GCM', length: 256 }, false, ['encrypt', 'decrypt']));

/** The bytes of a server's Base64 text, or null when it is none. */
function bytesOf(text: string): Uint8Array | null {
  try {
    return fromBase64(text);
  } catch {
    return null;
  }
}

const heldKey = (ctx: KeyContext, epoch: number) => ctx.store.getWorkspaceKey(ctx.accountId, ctx.workspaceId, epoch);
const heldEpochs = (ctx: KeyContext) => ctx.store.workspaceEpochs(ctx.accountId, ctx.workspaceId);

/** Whether a grant opens to the key this device already holds for its epoch. */
async function grantMatchesHeld(ctx: KeyContext, grant: ViewGrant): Promise<CryptoKey | null> {
  try {
    const key = await openWorkspaceGrant(ctx, grant, { extractable: true });
    const held = await heldKey(ctx, grant.epoch);
    return held && (await keysEqual(key, held)) ? key : null;
  } catch {
    return null;
  }
}

async function grantHash(ctx: KeyContext, grant: ViewGrant): Promise<Uint8Array | null> {
  try {
    return await epochKeyHash(ctx.workspaceId, grant.epoch, await openWorkspaceGrant(ctx, grant, { extractable: true }));
  } catch {
    return null;
  }
}

/** Stores the keys of every grant that verifies; the rest are listed as unverified. */
export async function acceptGrants(ctx: KeyContext, view: WorkspaceE2eeView): Promise<{ added: number; trust: TrustResult }> {
  const held = new Set(await heldEpochs(ctx));
  const grants = [...view.grants].sort((a, b) => a.epoch - b.epoch);
  const chains = new Map(view.epochs.flatMap((e) => (e.chain ? [[e.epoch, e.chain] as const] : [])));
  let anchor = await readAnchor(ctx, view);

  // An older device holds keys from before anchors: the first grant that matches a held key becomes its anchor.
  if (anchor === null && held.size > 0) {
    for (const grant of grants) {
      if (!held.has(grant.epoch)) continue;
      const key = await grantMatchesHeld(ctx, grant);
      if (!key) continue;
      anchor = await writeAnchor(ctx, grant.epoch, await epochKeyHash(ctx.workspaceId, grant.epoch, key));
      break;
    }
  }

  let added = 0;
  const unverified: number[] = [];
  const hashes = new Map<ViewGrant, Uint8Array>();
  for (const grant of grants) {
    if (held.has(grant.epoch)) continue;
    let key: CryptoKey;
    try {
      key = await openWorkspaceGrant(ctx, grant, { extractable: true });
    } catch {
      unverified.push(grant.epoch);
      continue;
    }
    const hash = await epochKeyHash(ctx.workspaceId, grant.epoch, key);
    let verified = vouches(anchor, grant.epoch, hash);
    const chain = chains.get(grant.epoch);
    const previous = !verified && chain && held.has(grant.epoch - 1) ? await heldKey(ctx, grant.epoch - 1) : null;
    if (previous && chain) {
      const link = bytesOf(chain);
      verified = link !== null && (await verifyChainLink(previous, ctx.workspaceId, grant.epoch, link, hash));
    } else if (!verified && anchor === null && held.size === 0) {
      // The very first key this device takes is trusted on first use, and its anchor vouches for it from then on.
      anchor = await writeAnchor(ctx, grant.epoch, hash);
      verified = vouches(anchor, grant.epoch, hash);
    }
    if (!verified) {
      unverified.push(grant.epoch);
      continue;
    }
    await ctx.store.putWorkspaceKey(ctx.accountId, ctx.workspaceId, grant.epoch, await keepable(key));
    hashes.set(grant, hash);
    held.add(grant.epoch);
    added++;
  }

  // Named only when that grant really carries the anchored key: a server re-making grants keeps the real granter's
  // id but cannot make its own key match the anchor.
  let sharedBy: TrustResult['sharedBy'] = null;
  if (isValid(anchor)) {
    const epoch = anchor.epoch;
    const origin = grants.find((g) => g.epoch === epoch && g.grantedBy !== ctx.accountId);
    const hash = origin ? (hashes.get(origin) ?? (await grantHash(ctx, origin))) : null;
    if (origin?.grantedBy && origin.granterPublicKey && hash !== null && vouches(anchor, epoch, hash)) {
      sharedBy = { userId: origin.grantedBy, publicKey: origin.granterPublicKey };
    }
  }
  return { added, trust: { sharedBy, unverified } };
}

/** `key` is the workspace key's raw bytes, read once for all its grants (sealing copies them and wipes the copy). */
async function grantFor(ctx: KeyContext, epoch: number, key: Uint8Array, recipient: RosterEntry): Promise<NewGrant> {
  const place = {
    workspaceId: ctx.workspaceId,
    epoch,
    recipientId: recipient.userId,
    recipientPublic: recipient.publicKey,
    granterId: ctx.accountId,
    granterPublic: ctx.account.publicKey,
  };
  const { grant, ephemeralPublic } = await sealGrant(place, ctx.account.privateKey, key);
  return { userId: recipient.userId, publicKey: recipient.publicKey, wrappedKey: toBase64(grant), ephemeralPublic };
}

/** Starts `epoch` with a new key for `recipients`, chained to `previousKey` when there is one. */
export async function startNewEpoch(ctx: KeyContext, epoch: number, recipients: readonly RosterEntry[], previousKey: CryptoKey | null): Promise<void> {
  const key = (await crypto.subtle.generateKey({ name: 'AES-GCM', length: 256 }, true, ['encrypt', 'decrypt'])) as CryptoKey;
  const hash = await epochKeyHash(ctx.workspaceId, epoch, key);
  const chain = previousKey ? toBase64(await makeChainLink(previousKey, ctx.workspaceId, epoch, hash)) : null;
  const roster = toBase64(await sealRoster(key, ctx.workspaceId, epoch, recipients));
  const grants = await withRaw(key, (raw) => Promise.all(recipients.map((recipient) => grantFor(ctx, epoch, raw, recipient))));
  await ctx.repo.startEpoch({ epoch, grants, granterPublicKey: ctx.account.publicKey, chain, roster });
}

const sameKey = (a: string, b: string) => {
  try {
    return canonicalPublicKey(a) === canonicalPublicKey(b);
  } catch {
    return false;
  }
};

/**
 * Who receives the next key: this user, then everyone a keyholder vouched for in the current epoch's roster or
 * admissions, and only with the very key that keyholder saw, which must also be the key the server lists now.
 */
export async function rotationRecipients(ctx: KeyContext, view: WorkspaceE2eeView, currentKey: CryptoKey): Promise<RosterEntry[]> {
  const listed = new Map<string, string>();
  for (const entry of [...view.keyholderKeys, ...view.waiting]) if (!listed.has(entry.id)) listed.set(entry.id, entry.publicKey);
  const out: RosterEntry[] = [{ userId: ctx.accountId, publicKey: ctx.account.publicKey }];
  const seen = new Set([ctx.accountId]);
  const add = (entry: RosterEntry) => {
    const known = listed.get(entry.userId);
    if (seen.has(entry.userId) || known === undefined || !sameKey(known, entry.publicKey)) return;
    seen.add(entry.userId);
    out.push({ userId: entry.userId, publicKey: entry.publicKey });
  };
  const epoch = view.currentEpoch;
  const roster = view.epochs.find((e) => e.epoch === epoch)?.roster;
  if (roster) {
    try {
      for (const entry of await openRoster(currentKey, ctx.workspaceId, epoch, fromBase64(roster))) add(entry);
    } catch {
      // a roster that does not open vouches for nobody
    }
  }
  for (const admission of view.admissions) {
    if (admission.epoch !== epoch) continue;
    try {
      add(await openAdmission(currentKey, ctx.workspaceId, epoch, admission.userId, fromBase64(admission.record)));
    } catch {
      // nor does an admission that does not open, or names someone else
    }
  }
  return out;
}

/** Whether this user is the one to rotate and approve: a keyholder, preferring owners and admins when any hold. */
export function isRotator(view: WorkspaceE2eeView, userId: string, roleOf: RoleOf): boolean {
  if (view.currentEpoch === 0 || !view.keyholders.includes(userId)) return false;
  const manager = (id: string) => {
    const role = roleOf(id);
    return role === 'owner' || role === 'admin';
  };
  return manager(userId) || !view.keyholders.some(manager);
}

const MAX_ROUNDS = 3;

export interface SyncResult {
  view: WorkspaceE2eeView;
  added: number;
  rotated: boolean;
  trust: TrustResult;
}

/** Takes every verifiable key, and when the server asks for it and this user is the one to, rotates once. */
export async function syncWorkspaceKeys(ctx: KeyContext, roleOf: RoleOf, options: { rotate: boolean }): Promise<SyncResult> {
  let added = 0;
  let rotated = false;
  for (let round = 0; ; round++) {
    const view = await ctx.repo.getWorkspaceE2ee();
    const result = await acceptGrants(ctx, view);
    added += result.added;
    const newest = (await heldEpochs(ctx)).at(-1) ?? 0;
    const current = view.currentEpoch > 0 && newest === view.currentEpoch && isRotator(view, ctx.accountId, roleOf);
    const done = { view, added, rotated, trust: result.trust };
    if (!options.rotate || !view.rotationNeeded || !current || rotated || round >= MAX_ROUNDS) return done;
    const key = await heldKey(ctx, newest);
    if (!key) return done;
    try {
      await startNewEpoch(ctx, newest + 1, await rotationRecipients(ctx, view, key), key);
      rotated = true;
    } catch (error) {
      // another device rotated first: the next round takes its grant
      if (!isServerCode(error, 'EPOCH_CONFLICT')) throw error;
    }
  }
}

/** The key to encrypt with: the newest held, else epoch 1 started by this user; throws while waiting for access. */
export async function ensureEpoch(ctx: KeyContext): Promise<{ epoch: number; key: CryptoKey; view: WorkspaceE2eeView }> {
  for (let round = 0; round <= MAX_ROUNDS; round++) {
    const view = await ctx.repo.getWorkspaceE2ee();
    await acceptGrants(ctx, view);
    const newest = (await heldEpochs(ctx)).at(-1);
    const key = newest === undefined ? null : await heldKey(ctx, newest);
    if (newest !== undefined && key) return { epoch: newest, key, view };
    if (view.currentEpoch !== 0) throw new WaitingForAccessError();
    try {
      await startNewEpoch(ctx, 1, [{ userId: ctx.accountId, publicKey: ctx.account.publicKey }], null);
    } catch (error) {
      if (!isServerCode(error, 'EPOCH_CONFLICT')) throw error;
    }
  }
  throw new Error(KEYS_KEEP_CHANGING);
}

export interface MemberToApprove {
  id: string;
  publicKey: string;
}

/** Gives approved members every epoch this device can vouch for, and admits them to the current one. */
export async function approveMembers(ctx: KeyContext, view: WorkspaceE2eeView, members: readonly MemberToApprove[]): Promise<number> {
  if (members.length === 0) return 0;
  const epoch = view.currentEpoch;
  const currentKey = epoch > 0 ? await heldKey(ctx, epoch) : null;
  if (!currentKey) throw new Error(NO_CURRENT_KEY);
  const held = new Set(await heldEpochs(ctx));
  const grants: (NewGrant & { epoch: number })[] = [];
  const done = new Set<number>();
  for (const grant of view.grants) {
    if (!held.has(grant.epoch) || done.has(grant.epoch)) continue;
    const key = await grantMatchesHeld(ctx, grant);
    if (!key) continue;
    done.add(grant.epoch);
    await withRaw(key, async (raw) => {
      for (const member of members) {
        grants.push({ ...(await grantFor(ctx, grant.epoch, raw, { userId: member.id, publicKey: member.publicKey })), epoch: grant.epoch });
      }
    });
  }
  if (grants.length === 0) return 0;
  const admissions = await Promise.all(
    members.map(async (member) => ({
      userId: member.id,
      epoch,
      record: toBase64(await sealAdmission(currentKey, ctx.workspaceId, epoch, { userId: member.id, publicKey: member.publicKey })),
    })),
  );
  return (await ctx.repo.addGrants({ grants, granterPublicKey: ctx.account.publicKey, admissions })).added;
}

/** Listed keys with the fingerprint this device computes from each key; the server's own field is never shown. */
export async function withComputedFingerprints<T extends ListedKey>(entries: readonly T[]): Promise<T[]> {
  return Promise.all(
    entries.map(async (entry) => {
      try {
        return { ...entry, fingerprint: await keyFingerprint(entry.publicKey) };
      } catch {
        return { ...entry, fingerprint: '' };
      }
    }),
  );
}
