// Account keys in Chromium against the test server: the core's golden values and the device key store on
// IndexedDB, then setup, lock and unlock through the unlock form, the changes (also through the settings' dialogs,
// with a second profile unlocking), the conflicts, and other tabs.
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { makeTestCa, startTestServer, type TestServer } from '../../tests/server/index.mjs';
import { harnessModule, openBrowser, readUntil, type Session } from './support/browser';

const ca = makeTestCa();
const vectors = JSON.parse(readFileSync(resolve(__dirname, '../../tests/vectors/e2ee-core.json'), 'utf8'));
const e2ee = harnessModule('e2ee');
const PASS = 'correct horse battery';
const NEXT = 'a whole new passphrase';
let server: TestServer;
let browser: Session;

beforeAll(async () => {
  server = await startTestServer({ ca, staticDir: resolve(__dirname, '..', 'dist-harness'), e2ee: true });
  browser = await openBrowser({ args: ['--ignore-certificate-errors-spki-list=' + ca.spki] });
});
afterAll(async () => {
  await browser.close();
  await server.close();
});

async function page(): Promise<Page> {
  const opened = await browser.context.newPage();
  await opened.goto(server.url + '/');
  await opened.waitForSelector('body[data-ready="1"]', { state: 'attached' });
  return opened;
}

async function mounted(email: string, signUp = false): Promise<Page> {
  const opened = await page();
  expect(await e2ee(opened, signUp ? 'signUp' : 'signIn', email)).toBe(200);
  await e2ee(opened, 'mount');
  return opened;
}

const stateOf = (p: Page, expected: string) => readUntil(p, () => e2ee<string>(p, 'state'), expected);

async function unlockThroughForm(p: Page, secret: { passphrase?: string; recoveryKey?: string }): Promise<void> {
  if (secret.recoveryKey !== undefined) await p.getByRole('button', { name: 'Use recovery key instead' }).click();
  const field = p.getByLabel(secret.recoveryKey !== undefined ? 'Recovery key' : 'Encryption passphrase');
  await field.fill(secret.recoveryKey ?? secret.passphrase!);
  await p.getByRole('button', { name: 'Unlock' }).click();
}

describe('the encryption core and the key store in Chromium', () => {
  it('gives the golden values', async () => {
    expect(await e2ee(await page(), 'golden', vectors)).toEqual([]);
  });

  it('keeps keys on IndexedDB as the stand-in does', async () => {
    expect(await e2ee(await page(), 'deviceStoreCases')).toEqual([]);
  });
});

describe('account keys against the test server', () => {
  it('sets up, locks, unlocks by passphrase, locks and unlocks by recovery key; a wrong secret stores nothing', async () => {
    const p = await mounted('flows@example.test', true);
    expect(await stateOf(p, 'not-set-up')).toBe('not-set-up');
    const recoveryKey = (await e2ee(p, 'run', 'setup', PASS)).value as string;
    expect(await stateOf(p, 'unlocked')).toBe('unlocked');
    expect((await e2ee<string[]>(p, 'storedKeys')).some((k) => k.endsWith('/private'))).toBe(true);

    await e2ee(p, 'run', 'lock');
    expect(await stateOf(p, 'locked')).toBe('locked');
    await unlockThroughForm(p, { passphrase: PASS + '?' });
    await expect.poll(() => p.getByRole('alert').textContent()).toBe('That passphrase is wrong.');
    expect(await e2ee(p, 'storedKeys')).toEqual([]);
    await p.getByLabel('Encryption passphrase').fill(PASS);
    await p.getByRole('button', { name: 'Unlock' }).click();
    expect(await stateOf(p, 'unlocked')).toBe('unlocked');

    await e2ee(p, 'run', 'lock');
    expect(await stateOf(p, 'locked')).toBe('locked');
    expect(await e2ee(p, 'storedKeys')).toEqual([]);
    await unlockThroughForm(p, { recoveryKey: recoveryKey.replace('ZQRK-', 'zqrk ') });
    expect(await stateOf(p, 'unlocked')).toBe('unlocked');
    await e2ee(p, 'run', 'lock');
    await stateOf(p, 'locked');
    await unlockThroughForm(p, { recoveryKey: 'ZQRK-' + recoveryKey.slice(5, 10) });
    await expect.poll(() => p.getByRole('alert').textContent()).toBe("That isn't a recovery key. Check for a typo: it starts with ZQRK.");
    expect(await e2ee(p, 'storedKeys')).toEqual([]);
    await p.close();
  });

  it('changes the passphrase and the recovery key, each leaving the other wrapping as it was', async () => {
    const p = await mounted('changes@example.test', true);
    await stateOf(p, 'not-set-up');
    const first = (await e2ee(p, 'run', 'setup', PASS)).value as string;
    await stateOf(p, 'unlocked');
    const stored = () => ({ ...(server.state.e2ee.records.get(server.state.users.at(-1)!.id) as Record<string, unknown>) });
    const before = stored();
    expect(await e2ee(p, 'run', 'changePassphrase', { current: { passphrase: PASS }, next: 'a whole new passphrase' })).toEqual({});
    const changed = stored();
    expect(changed.wrappedByRecovery).toBe(before.wrappedByRecovery);
    expect(changed.wrappedByPassphrase).not.toBe(before.wrappedByPassphrase);
    const fresh = (await e2ee(p, 'run', 'newRecoveryKey', { recoveryKey: first })).value as string;
    const after = stored();
    expect([after.wrappedByPassphrase, after.kdf]).toEqual([changed.wrappedByPassphrase, changed.kdf]);
    expect(await e2ee(p, 'run', 'unlock', { recoveryKey: first })).toEqual({ text: "That recovery key doesn't match this account.", reason: 'wrong-recovery-key' });
    expect(await e2ee(p, 'run', 'unlock', { recoveryKey: fresh })).toEqual({});
    await p.close();
  });

  it('changes the passphrase and makes a new recovery key in the settings\' dialogs, and another device unlocks with each', async () => {
    const a = await page();
    expect(await e2ee(a, 'signUp', 'dialogs@example.test')).toBe(200);
    await e2ee(a, 'mountSettings');
    await stateOf(a, 'not-set-up');
    const first = (await e2ee(a, 'run', 'setup', PASS)).value as string;
    await stateOf(a, 'unlocked');
    const dialog = a.getByRole('dialog');

    await a.getByRole('button', { name: 'Change passphrase' }).click();
    await dialog.getByLabel('Encryption passphrase').fill('not the passphrase');
    await dialog.getByRole('button', { name: 'Next' }).click();
    await dialog.getByText('That passphrase is wrong.').waitFor();
    await dialog.getByLabel('Encryption passphrase').fill(PASS);
    await dialog.getByRole('button', { name: 'Next' }).click();
    await dialog.getByText('Choose the new passphrase. Your recovery key keeps working.').waitFor();
    await dialog.getByLabel('New passphrase').fill(NEXT);
    await dialog.getByLabel('Type it again').fill(NEXT);
    await dialog.getByRole('button', { name: 'Change passphrase' }).click();
    await dialog.waitFor({ state: 'detached' });

    // Another profile of the same account: only the new passphrase opens it.
    const other = await openBrowser({ args: ['--ignore-certificate-errors-spki-list=' + ca.spki] });
    try {
      const b = await other.context.newPage();
      await b.goto(server.url + '/');
      await b.waitForSelector('body[data-ready="1"]', { state: 'attached' });
      expect(await e2ee(b, 'signIn', 'dialogs@example.test')).toBe(200);
      await e2ee(b, 'mount');
      await stateOf(b, 'locked');
      await unlockThroughForm(b, { passphrase: PASS });
      await b.getByText('That passphrase is wrong.').waitFor();
      await unlockThroughForm(b, { passphrase: NEXT });
      expect(await stateOf(b, 'unlocked')).toBe('unlocked');

      await a.getByRole('button', { name: 'New recovery key' }).click();
      await dialog.getByRole('button', { name: 'Use recovery key instead' }).click();
      await dialog.getByLabel('Recovery key').fill(first);
      await dialog.getByRole('button', { name: 'Make new key' }).click();
      await dialog.getByText('Save this key now. Your old recovery key no longer works.').waitFor();
      const fresh = (await dialog.locator('[data-recovery-panel] code').textContent())!.trim();
      expect(fresh).not.toBe(first);
      expect(await dialog.getByRole('button', { name: 'Done' }).isDisabled()).toBe(true);
      await dialog.getByLabel("I've saved my recovery key").check();
      await dialog.getByRole('button', { name: 'Done' }).click();
      await dialog.waitFor({ state: 'detached' });

      // b still holds the record it read before the new key was made; the unlock reads the server's again.
      await e2ee(b, 'run', 'lock');
      await stateOf(b, 'locked');
      await unlockThroughForm(b, { recoveryKey: first });
      await b.getByText("That recovery key doesn't match this account.").waitFor();
      await b.getByLabel('Recovery key').fill(fresh);
      await b.getByRole('button', { name: 'Unlock' }).click();
      expect(await stateOf(b, 'unlocked')).toBe('unlocked');
    } finally {
      await other.close();
    }
    await a.close();
  });

  it('shows the conflicts of another device and follows an unlock in another tab without reloading', async () => {
    const a = await mounted('tabs@example.test', true);
    const b = await mounted('tabs@example.test');
    await Promise.all([stateOf(a, 'not-set-up'), stateOf(b, 'not-set-up')]);
    await e2ee(a, 'run', 'setup', PASS);
    expect(await e2ee(b, 'state')).toBe('not-set-up');
    expect(await e2ee(b, 'run', 'setup', PASS)).toEqual({ text: 'Encryption was set up on another device just now. Unlock with that passphrase instead.' });

    await b.reload();
    await b.waitForSelector('body[data-ready="1"]', { state: 'attached' });
    await e2ee(b, 'mount');
    expect(await stateOf(b, 'unlocked')).toBe('unlocked');
    await e2ee(a, 'run', 'lock');
    expect(await stateOf(b, 'locked')).toBe('locked');
    await unlockThroughForm(a, { passphrase: PASS });
    expect(await stateOf(b, 'unlocked')).toBe('unlocked');

    await e2ee(a, 'run', 'reset', 'a reset passphrase here');
    expect(await stateOf(a, 'unlocked')).toBe('unlocked');
    // b still holds the record of the old key pair, so its rewrap names the old public key.
    expect(await stateOf(b, 'locked')).toBe('locked');
    expect(await e2ee(b, 'run', 'newRecoveryKey', { passphrase: PASS })).toEqual({ text: 'Your key changed on another device. Reload and try again.' });
    await Promise.all([a.close(), b.close()]);
  });

  it('computes its own fingerprint where the server lists a wrong one', async () => {
    server.state.e2ee.wrongFingerprint = true;
    const p = await mounted('tabs@example.test');
    await stateOf(p, 'unlocked');
    const record = await e2ee<{ publicKey: string; fingerprint: string }>(p, 'record');
    server.state.e2ee.wrongFingerprint = false;
    const { createHash } = await import('node:crypto');
    expect(record.fingerprint).toBe(createHash('sha256').update(Buffer.from(record.publicKey, 'base64')).digest('hex').slice(0, 40));
    await p.close();
  });

  it('saves the recovery file under its name', async () => {
    const p = await page();
    const [download, text] = await Promise.all([p.waitForEvent('download'), e2ee<string>(p, 'saveFile', 'ZQRK-TEST', 'file@example.test')]);
    expect(download.suggestedFilename()).toBe('norvane-recovery-key.txt');
    expect(readFileSync(await download.path(), 'utf8')).toBe(text);
    expect(text.split('\n').slice(0, 5)).toEqual(['Norvane recovery key', '', 'ZQRK-TEST', '', 'Account: file@example.test']);
    await p.close();
  });
});

describe('locking while an encrypted page is open', () => {
  it('leaves nothing under the account prefix and no plaintext in any stored document or file, after the next flush too', async () => {
    const p = await mounted('lock@example.test', true);
    await stateOf(p, 'not-set-up');
    await e2ee(p, 'run', 'setup', PASS);
    await stateOf(p, 'unlocked');
    const userId = await e2ee<string>(p, 'myUserId');
    const marker = 'PLAINTEXT-' + Math.random().toString(36).slice(2);
    expect(await e2ee(p, 'openEncryptedPage', userId, marker)).toBe('persistent');
    expect(await e2ee(p, 'run', 'lock')).toEqual({});
    expect((await e2ee<string[]>(p, 'storedKeys')).filter((key) => key.startsWith(encodeURIComponent(userId) + '/'))).toEqual([]);
    expect(await e2ee(p, 'plainTraces', marker)).toEqual({ docs: [], files: [], plainKept: 'plain words' });
    await p.close();
  });
});
