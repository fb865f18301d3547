import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fromBase64, keyFingerprint, keysEqual, openRoster, sealAdmission, sealRoster, toBase64 } from '../e2ee-core';
import { startKeyWorld, type Device, type KeyWorld, type Person } from './testing/key-world';
import { KEYS_KEEP_CHANGING, NO_CURRENT_KEY, UNLOCK_FIRST, WaitingForAccessError, approvalFingerprintText, waitingText } from './trust-texts';
import type { WorkspaceE2eeView } from './workspace-e2ee-calls';
import {
  acceptGrants,
  approveMembers,
  ensureEpoch,
  isRotator,
  openWorkspaceGrant,
  readAnchor,
  rotationRecipients,
  startNewEpoch,
  syncWorkspaceKeys,
  withComputedFingerprints,
  type RoleOf,
} from './workspace-keys';

let world: KeyWorld;
beforeEach(async () => {
  world = await startKeyWorld();
});
afterEach(async () => {
  await world.close();
});

const keys = () => world.sync.server.state.workspaceKeys;
const view = (device: Device) => device.ctx.repo.getWorkspaceE2ee();
const roleIn = (): RoleOf => (id) => world.sync.server.state.workspaces.find((w) => w.id === world.workspaceId)?.members.find((m) => m.userId === id)?.role;
const newKey = () => crypto.subtle.generateKey({ name: 'AES-GCM', length: 256 }, true, ['encrypt', 'decrypt']) as Promise<CryptoKey>;

/** What one step left behind: epochs held, the trust result and the key writes it sent. */
async function observe(device: Device, run: () => Promise<{ trust?: { unverified: number[]; sharedBy: { userId: string } | null } } | unknown>) {
  const mark = world.mark();
  const result = (await run()) as { trust?: { unverified: number[]; sharedBy: { userId: string } | null } };
  return { held: await device.held(), unverified: result?.trust?.unverified ?? [], sharedBy: result?.trust?.sharedBy?.userId ?? null, calls: world.writes(mark) };
}

const accept = (device: Device) => observe(device, async () => acceptGrants(device.ctx, await view(device)));

/** An owner holding epoch 1, and a member approved into it on their first device. */
async function ownerAndMember() {
  const owner = await world.person('owner');
  const member = await world.person('member');
  const ownerDevice = owner.device();
  await ensureEpoch(ownerDevice.ctx);
  const memberDevice = member.device();
  const before = await view(ownerDevice);
  await approveMembers(ownerDevice.ctx, before, before.waiting);
  await acceptGrants(memberDevice.ctx, await view(memberDevice));
  return { owner, member, ownerDevice, memberDevice };
}

describe('workspace keys against the test server', () => {
  it('starts epoch 1 on a fresh device, verifies it on a second device through the anchor, and anchors an older device', async () => {
    const owner = await world.person('owner');
    const first = owner.device();
    expect(await observe(first, () => ensureEpoch(first.ctx))).toEqual({ held: [1], unverified: [], sharedBy: null, calls: ['POST epochs', 'PUT anchor'] });
    expect(isValidAnchor(await readAnchor(first.ctx, await view(first)))).toBe(true);

    const second = owner.device();
    expect(await accept(second)).toEqual({ held: [1], unverified: [], sharedBy: null, calls: [] });
    expect(await keysEqual((await first.key(1))!, (await second.key(1))!)).toBe(true);

    // A device that took its key before anchors existed writes one once the probe shows its key is the granted one.
    keys().of(world.workspaceId).anchors.clear();
    const older = owner.device();
    await older.ctx.store.putWorkspaceKey(owner.id, world.workspaceId, 1, (await first.key(1))!);
    expect(await accept(older)).toEqual({ held: [1], unverified: [], sharedBy: null, calls: ['PUT anchor'] });
    expect(await accept(owner.device())).toEqual({ held: [1], unverified: [], sharedBy: null, calls: [] });
  });

  it('gives an approved member every epoch the approver vouches for, and the next rotation includes them', async () => {
    const owner = await world.person('owner');
    const leaving = await world.person('leaving');
    const ownerDevice = owner.device();
    await ensureEpoch(ownerDevice.ctx);
    let seen = await view(ownerDevice);
    await approveMembers(ownerDevice.ctx, seen, seen.waiting);
    await acceptGrants(leaving.device().ctx, await view(leaving.device()));
    keys().removeMember(world.workspaceId, leaving.id);
    expect((await syncWorkspaceKeys(ownerDevice.ctx, roleIn(), { rotate: true })).rotated).toBe(true);

    const late = await world.person('late');
    const lateDevice = late.device();
    seen = await view(ownerDevice);
    expect(seen.waiting.map((w) => w.id)).toEqual([late.id]);
    const mark = world.mark();
    expect(await approveMembers(ownerDevice.ctx, seen, seen.waiting)).toBe(2);
    expect(world.writes(mark)).toEqual(['POST grants']);
    expect(await accept(lateDevice)).toEqual({ held: [1, 2], unverified: [], sharedBy: owner.id, calls: ['PUT anchor'] });

    const other = await world.person('other');
    const otherDevice = other.device();
    seen = await view(ownerDevice);
    await approveMembers(ownerDevice.ctx, seen, seen.waiting);
    await acceptGrants(otherDevice.ctx, await view(otherDevice));
    keys().removeMember(world.workspaceId, other.id);
    await syncWorkspaceKeys(ownerDevice.ctx, roleIn(), { rotate: true });
    const roster = await openRoster((await ownerDevice.key(3))!, world.workspaceId, 3, fromBase64((await view(ownerDevice)).epochs[2].roster));
    expect(roster.map((r) => r.userId).sort()).toEqual([owner.id, late.id].sort());
    expect(await accept(lateDevice)).toEqual({ held: [1, 2, 3], unverified: [], sharedBy: owner.id, calls: [] });
  });

  it('rotates a removed member out, accepts the new key through its chain link in the same call, and closes their sockets', async () => {
    const { owner, member, ownerDevice } = await ownerAndMember();
    let closed = 0;
    const client = world.sync.client(member, { onMembershipChanged: () => closed++ });
    const index = `ws:${world.workspaceId}:index`;
    await client.docs.open(index);
    await client.sync.whenSynced(index, 5000);

    keys().removeMember(world.workspaceId, member.id);
    await vi.waitFor(() => expect(closed).toBe(1), { timeout: 10_000, interval: 20 });
    expect((await view(ownerDevice)).rotationNeeded).toBe(true);
    const outcome = await observe(ownerDevice, () => syncWorkspaceKeys(ownerDevice.ctx, roleIn(), { rotate: true }));
    expect(outcome).toEqual({ held: [1, 2], unverified: [], sharedBy: null, calls: ['POST epochs'] });
    const after = await view(ownerDevice);
    expect(after.rotationNeeded).toBe(false);
    const roster = await openRoster((await ownerDevice.key(2))!, world.workspaceId, 2, fromBase64(after.epochs[1].roster));
    expect(roster.map((r) => r.userId)).toEqual([owner.id]);
    expect(keys().of(world.workspaceId).grants.filter((g) => g.epoch === 2).map((g) => g.userId)).toEqual([owner.id]);
  });

  it('announces each key change on the index document', async () => {
    const owner = await world.person('owner');
    const client = world.sync.client(owner);
    const index = `ws:${world.workspaceId}:index`;
    const heard: string[] = [];
    client.sync.onDocMessage(index, (payload) => heard.push(payload));
    await client.docs.open(index);
    await client.sync.whenSynced(index, 5000);
    await ensureEpoch(owner.device().ctx);
    await vi.waitFor(() => expect(heard.map((p) => JSON.parse(p))).toEqual([{ type: 'e2ee' }, { type: 'e2ee' }]), { timeout: 10_000, interval: 20 });
  });

  it('lets one of two devices rotating at once win, and both end on the same new key', async () => {
    const { ownerDevice, member } = await ownerAndMember();
    const admin = await world.person('admin', 'admin');
    const adminDevice = admin.device();
    const seen = await view(ownerDevice);
    await approveMembers(ownerDevice.ctx, seen, seen.waiting.filter((w) => w.id === admin.id));
    await acceptGrants(adminDevice.ctx, await view(adminDevice));
    keys().removeMember(world.workspaceId, member.id);

    const mark = world.mark();
    const results = await Promise.all([ownerDevice, adminDevice].map((d) => syncWorkspaceKeys(d.ctx, roleIn(), { rotate: true })));
    expect(world.writes(mark)).toEqual(['POST epochs', 'POST epochs']);
    expect(results.map((r) => r.rotated).sort()).toEqual([false, true]);
    expect(await ownerDevice.held()).toEqual([1, 2]);
    expect(await adminDevice.held()).toEqual([1, 2]);
    expect(await keysEqual((await ownerDevice.key(2))!, (await adminDevice.key(2))!)).toBe(true);
  });

  it('tries a rotation at most three times in one call while every attempt conflicts', async () => {
    const { ownerDevice, member } = await ownerAndMember();
    keys().removeMember(world.workspaceId, member.id);
    keys().epochConflict = true;
    const outcome = await observe(ownerDevice, () => syncWorkspaceKeys(ownerDevice.ctx, roleIn(), { rotate: true }));
    expect(outcome).toEqual({ held: [1], unverified: [], sharedBy: null, calls: Array(3).fill('POST epochs') });
  });

  it('never rotates for a read-only user or a keyholder who is not the rotator, and approving nobody sends nothing', async () => {
    const { ownerDevice, member, memberDevice } = await ownerAndMember();
    const viewer = await world.person('viewer', 'viewer');
    const viewerDevice = viewer.device();
    let seen = await view(ownerDevice);
    await approveMembers(ownerDevice.ctx, seen, seen.waiting);
    await acceptGrants(viewerDevice.ctx, await view(viewerDevice));
    const gone = await world.person('gone');
    seen = await view(ownerDevice);
    await approveMembers(ownerDevice.ctx, seen, seen.waiting);
    await acceptGrants(gone.device().ctx, await view(gone.device()));
    keys().removeMember(world.workspaceId, gone.id);

    for (const [device, rotate] of [
      [viewerDevice, false],
      [memberDevice, true],
    ] as const) {
      const outcome = await observe(device, () => syncWorkspaceKeys(device.ctx, roleIn(), { rotate }));
      expect(outcome.calls).toEqual([]);
    }
    expect(keys().of(world.workspaceId).currentEpoch).toBe(1);
    const mark = world.mark();
    expect(await approveMembers(memberDevice.ctx, await view(memberDevice), [])).toBe(0);
    expect(world.writes(mark)).toEqual([]);
  });

  it('makes a member without a key wait, and gives up after four conflicts in a row', async () => {
    const { ownerDevice } = await ownerAndMember();
    const waiting = await world.person('waiting');
    await expect(ensureEpoch(waiting.device().ctx)).rejects.toBeInstanceOf(WaitingForAccessError);
    await expect(approveMembers(waiting.device().ctx, await view(ownerDevice), [{ id: 'x', publicKey: waiting.publicKey }])).rejects.toThrow(NO_CURRENT_KEY);

    keys().of(world.workspaceId).currentEpoch = 0;
    keys().epochConflict = true;
    const fresh = (await world.person('fresh')).device();
    const mark = world.mark();
    await expect(ensureEpoch(fresh.ctx)).rejects.toThrow(KEYS_KEEP_CHANGING);
    expect(world.writes(mark)).toEqual(Array(4).fill('POST epochs'));
  });
});

function isValidAnchor(anchor: unknown): boolean {
  return typeof anchor === 'object' && anchor !== null && 'epoch' in anchor;
}

describe('grants that do not verify', () => {
  type Row = [name: string, setup: (people: { owner: Person; member: Person; memberDevice: Device; ownerDevice: Device }) => Promise<Device>, expected: object];
  const rows: Row[] = [
    [
      'a grant whose hash matches neither the anchor nor a chain link is listed and not stored',
      async ({ ownerDevice, memberDevice }) => {
        const seen = await view(ownerDevice);
        const recipients = await rotationRecipients(ownerDevice.ctx, seen, (await ownerDevice.key(1))!);
        await startNewEpoch(ownerDevice.ctx, 2, recipients, await newKey());
        return memberDevice;
      },
      { held: [1], unverified: [2], sharedBy: 'owner', calls: [] },
    ],
    [
      'a chain link that is not even Base64',
      async ({ ownerDevice, memberDevice }) => {
        const seen = await view(ownerDevice);
        await startNewEpoch(ownerDevice.ctx, 2, await rotationRecipients(ownerDevice.ctx, seen, (await ownerDevice.key(1))!), (await ownerDevice.key(1))!);
        keys().of(world.workspaceId).epochs[1].chain = '%%';
        return memberDevice;
      },
      { held: [1], unverified: [2], sharedBy: 'owner', calls: [] },
    ],
    [
      'grants re-made by the server under a real granter, on a second device of the member',
      async ({ member }) => {
        keys().mitmGrants = true;
        return member.device();
      },
      { held: [], unverified: [1], sharedBy: null, calls: [] },
    ],
    [
      'the anchor withheld from a device that holds keys: no first-use trust of a re-made grant',
      async ({ ownerDevice, memberDevice }) => {
        const seen = await view(ownerDevice);
        await startNewEpoch(ownerDevice.ctx, 2, await rotationRecipients(ownerDevice.ctx, seen, (await ownerDevice.key(1))!), (await ownerDevice.key(1))!);
        Object.assign(keys(), { anchor: 'withhold', mitmGrants: true });
        return memberDevice;
      },
      { held: [1], unverified: [2], sharedBy: null, calls: [] },
    ],
    [
      'a garbage anchor verifies nothing and is never overwritten',
      async ({ member }) => {
        keys().anchor = 'garbage';
        return member.device();
      },
      { held: [], unverified: [1], sharedBy: null, calls: [] },
    ],
    [
      "another person's anchor verifies nothing",
      async ({ member }) => {
        keys().anchor = 'swap';
        return member.device();
      },
      { held: [], unverified: [1], sharedBy: null, calls: [] },
    ],
  ];
  for (const [name, setup, expected] of rows) {
    it(name, async () => {
      const people = await ownerAndMember();
      const device = await setup(people);
      const { sharedBy, ...rest } = await accept(device);
      expect({ ...rest, sharedBy: sharedBy === people.owner.id ? 'owner' : sharedBy }).toEqual(expected);
    });
  }

  it('refuses a grant that does not say who made it', async () => {
    const { memberDevice } = await ownerAndMember();
    const [grant] = (await view(memberDevice)).grants;
    await expect(openWorkspaceGrant(memberDevice.ctx, { ...grant, grantedBy: undefined })).rejects.toThrow('A grant without its granter');
    await expect(openWorkspaceGrant(memberDevice.ctx, { ...grant, granterPublicKey: undefined })).rejects.toThrow('A grant without its granter');
  });

  it('lets two devices racing to write the anchor both use the stored one', async () => {
    const { member } = await ownerAndMember();
    keys().of(world.workspaceId).anchors.delete(member.id);
    const [one, two] = [member.device(), member.device()];
    const views = await Promise.all([view(one), view(two)]);
    const mark = world.mark();
    const results = await Promise.all([acceptGrants(one.ctx, views[0]), acceptGrants(two.ctx, views[1])]);
    expect(world.writes(mark)).toEqual(['PUT anchor', 'PUT anchor']);
    expect(results.map((r) => r.added)).toEqual([1, 1]);
    expect(keys().of(world.workspaceId).anchors.size).toBe(2);
  });

  it('shows the fingerprint of the key that would receive the grant, not the one the server lists', async () => {
    const { ownerDevice } = await ownerAndMember();
    const late = await world.person('late');
    keys().mitmWaiting = true;
    const seen = await view(ownerDevice);
    const own = await keyFingerprint(late.publicKey);
    expect(seen.waiting[0].fingerprint).toBe(own);
    const [shown] = await withComputedFingerprints(seen.waiting);
    expect(shown.fingerprint).toBe(await keyFingerprint(seen.waiting[0].publicKey));
    expect(shown.fingerprint).not.toBe(own);
  });
});

describe('isRotator', () => {
  const base = { currentEpoch: 2, keyholders: ['me', 'owner'] } as WorkspaceE2eeView;
  const roles = (table: Record<string, string>): RoleOf => (id) => table[id];
  it.each([
    ['epoch 0', { currentEpoch: 0 }, { me: 'owner' }, false],
    ['not a keyholder', { keyholders: ['owner'] }, { me: 'owner', owner: 'owner' }, false],
    ['an owner', {}, { me: 'owner', owner: 'owner' }, true],
    ['an admin beside an owner', {}, { me: 'admin', owner: 'owner' }, true],
    ['a member beside an owner keyholder', {}, { me: 'member', owner: 'owner' }, false],
    ['a member beside an admin keyholder', {}, { me: 'member', owner: 'admin' }, false],
    ['a member among members', {}, { me: 'member', owner: 'member' }, true],
    ['a member whose other keyholder has no known role', {}, { me: 'member' }, true],
  ] as const)('%s', (_name, change, table, expected) => {
    expect(isRotator({ ...base, ...change } as WorkspaceE2eeView, 'me', roles(table))).toBe(expected);
  });
});

describe('rotationRecipients', () => {
  it('keeps only people vouched for with the key the server lists for them now', async () => {
    const owner = await world.person('owner');
    const device = owner.device();
    const key = await newKey();
    const [a, b, c, d] = await Promise.all(['a', 'b', 'c', 'd'].map(async () => (await world.person('x' + Math.random().toString(36).slice(2, 6))).publicKey));
    const ws = world.workspaceId;
    const sealed = async (userId: string, publicKey: string, asUser = userId) => toBase64(await sealAdmission(key, ws, 1, { userId: asUser, publicKey }));
    const view = {
      currentEpoch: 1,
      keyholderKeys: [{ id: owner.id, publicKey: owner.publicKey, fingerprint: '' }, { id: 'ra', publicKey: a, fingerprint: '' }, { id: 'rb', publicKey: b, fingerprint: '' }],
      waiting: [{ id: 'ad', publicKey: c, fingerprint: '', name: '' }, { id: 'other', publicKey: d, fingerprint: '', name: '' }, { id: 'bad', publicKey: d, fingerprint: '', name: '' }],
      epochs: [{ epoch: 1, roster: toBase64(await sealRoster(key, ws, 1, [{ userId: owner.id, publicKey: owner.publicKey }, { userId: 'ra', publicKey: a }, { userId: 'rb', publicKey: d }])) }],
      admissions: [
        { epoch: 1, userId: 'ad', record: await sealed('ad', c) },
        // sealed for "ad" but filed as "other": its label names another person
        { epoch: 1, userId: 'other', record: await sealed('ad', d) },
        { epoch: 1, userId: 'bad', record: toBase64(new Uint8Array(40)) },
        { epoch: 2, userId: 'ra', record: await sealed('ra', a) },
      ],
    } as unknown as WorkspaceE2eeView;
    const out = await rotationRecipients(device.ctx, view, key);
    expect(out.map((r) => r.userId)).toEqual([owner.id, 'ra', 'ad']);
    expect(out[0].publicKey).toBe(owner.publicKey);
  });
});

describe('trust texts', () => {
  it.each([
    ['Ann', 'Ann is waiting for access to encrypted pages'],
    ['', 'Someone is waiting for access to encrypted pages'],
    [null, 'Someone is waiting for access to encrypted pages'],
  ])('names a waiting member %j', (name, text) => {
    expect(waitingText(name)).toBe(text);
  });
  it('groups the fingerprint for reading aloud', () => {
    expect(approvalFingerprintText('0123456789abcdef0123456789abcdef01234567')).toBe('Key fingerprint 0123 4567 89AB CDEF 0123. Check it with them before approving.');
    expect(UNLOCK_FIRST).toBe('Unlock encrypted pages first.');
  });
});
