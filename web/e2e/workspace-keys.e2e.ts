// Workspace keys in Chromium against the test server: an owner and a member, each on a browser profile of their
// own. The owner starts epoch 1, the member sets up encryption and waits, the owner approves after comparing the
// fingerprint, and a second tab of the member learns of the key from the first.
import { resolve } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { makeTestCa, startTestServer, type TestServer } from '../../tests/server/index.mjs';
import { fingerprintDisplay } from '../src/sync/e2ee-core';
import { harnessModule, openBrowser, readUntil, type Session } from './support/browser';

const ca = makeTestCa();
const e2ee = harnessModule('e2ee');
const keys = harnessModule('workspace-keys');
const PASS = 'correct horse battery';
const WS = 'wk-shared';
let server: TestServer;
const devices: Session[] = [];

beforeAll(async () => {
  server = await startTestServer({ ca, staticDir: resolve(__dirname, '..', 'dist-harness'), e2ee: true });
  for (let i = 0; i < 2; i++) devices.push(await openBrowser({ args: ['--ignore-certificate-errors-spki-list=' + ca.spki] }));
});
afterAll(async () => {
  await Promise.all(devices.map((device) => device.close()));
  await server.close();
});

async function tab(device: Session): Promise<Page> {
  const opened = await device.context.newPage();
  await opened.goto(server.url + '/');
  await opened.waitForSelector('body[data-ready="1"]', { state: 'attached' });
  return opened;
}

/** Signs up, sets up encryption on this device and mounts the workspace's keys. */
async function person(page: Page, email: string, name: string): Promise<string> {
  const id = await keys<string>(page, 'signUp', email, name);
  await e2ee(page, 'mount');
  expect(await readUntil(page, () => e2ee<string>(page, 'state'), 'not-set-up')).toBe('not-set-up');
  await e2ee(page, 'run', 'setup', PASS);
  expect(await readUntil(page, () => e2ee<string>(page, 'state'), 'unlocked')).toBe('unlocked');
  return id;
}

describe('workspace keys in two browsers', () => {
  it('lets the owner approve a waiting member after comparing fingerprints, and the member\'s tabs take the key', async () => {
    const owner = await tab(devices[0]);
    await person(owner, 'owner@example.test', 'Olive');
    expect(await keys(owner, 'createWorkspace', WS)).toBe(201);
    await keys(owner, 'mount', WS);
    expect(await readUntil(owner, () => keys<boolean>(owner, 'unlocked'), true)).toBe(true);
    expect(await keys(owner, 'ensureEpoch')).toBe(1);

    const member = await tab(devices[1]);
    const memberId = await person(member, 'member@example.test', 'Milo');
    server.state.workspaces.find((w) => w.id === WS)!.members.push({ userId: memberId, role: 'member' });
    const ownFingerprint = (await e2ee<{ fingerprint: string }>(member, 'record')).fingerprint;
    await keys(member, 'mount', WS);
    const second = await tab(devices[1]);
    await keys(second, 'mountKeyring', memberId, WS);
    expect(await readUntil(member, () => keys<string>(member, 'shownEpoch'), '1')).toBe('1');
    expect(await keys(second, 'keyringEpoch')).toBe('');

    await keys(owner, 'refetch');
    await owner.getByText('Milo is waiting for access to encrypted pages').waitFor();
    await owner.getByText(`Key fingerprint ${fingerprintDisplay(ownFingerprint)}. Check it with them before approving.`).waitFor();
    await owner.getByRole('button', { name: 'Approve' }).click();
    await expect.poll(() => owner.getByText('Milo is waiting for access to encrypted pages').count(), { timeout: 15_000 }).toBe(0);

    await keys(member, 'refetch');
    expect(await readUntil(second, () => keys<string>(second, 'keyringEpoch'), '1')).toBe('1');
    expect((await e2ee<string[]>(member, 'storedKeys')).some((key) => key.endsWith(`/ws/${WS}/1`))).toBe(true);
  });
});
