// @vitest-environment happy-dom
import { act } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import * as Y from 'yjs';
import { reactRootPerTest } from '../../testing/react-root';
import { ECDH, exportPublicKey, fingerprintDisplay, keyFingerprint } from '../../sync/e2ee-core';
import type { E2eeAccountState } from '../../sync/keys/account-state';
import type { UnlockSecret } from '../../sync/keys/key-set';
import { UnlockError } from '../../sync/keys/unlock-error';
import type { TrustResult } from '../../sync/keys/workspace-keys';
import { addNode } from '../../sync/sealed/testing/crypt-world';
import { EncryptionSettingsView, type WorkspaceTrust } from './encryption-settings';
import { resetAllowed, resetWarning } from './settings-texts';

const toast = vi.hoisted(() => Object.assign(vi.fn(), { error: vi.fn() }));
vi.mock('sonner', () => ({ toast }));
beforeEach(() => toast.mockClear());

const root = reactRootPerTest();
const text = () => document.body.textContent ?? '';
const button = (label: string) => [...document.querySelectorAll('button')].find((b) => b.textContent === label) as HTMLButtonElement | undefined;
const flush = () => act(async () => void (await new Promise((resolve) => setTimeout(resolve, 0))));

function type(input: HTMLInputElement, value: string) {
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
  act(() => {
    setter.call(input, value);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

function account(state: E2eeAccountState) {
  return {
    enabled: true,
    state,
    record: state === 'unlocked' ? ({ fingerprint: 'ab'.repeat(20) } as never) : null,
    retry: vi.fn(),
    setup: vi.fn(async () => 'ZQRK-SETUP-KEY'),
    unlock: vi.fn(async (_secret: UnlockSecret): Promise<void> => undefined),
    lock: vi.fn(async () => undefined),
    reset: vi.fn(async () => 'ZQRK-NEW-KEY'),
    // The current secret of these fakes: a passphrase or a recovery key, anything else is wrong.
    changePassphrase: vi.fn(async (_change: { current: UnlockSecret; next: string }) => undefined),
    newRecoveryKey: vi.fn(async (secret: UnlockSecret) => {
      checkSecret(secret);
      return 'ZQRK-FRESH-KEY';
    }),
  };
}

const RIGHT = { passphrase: 'the current passphrase', recoveryKey: 'ZQRK-CURRENT' };
function checkSecret(secret: UnlockSecret) {
  if ('passphrase' in secret && secret.passphrase !== RIGHT.passphrase) throw new UnlockError('wrong-passphrase');
  if ('recoveryKey' in secret && secret.recoveryKey !== RIGHT.recoveryKey) throw new UnlockError('wrong-recovery-key');
}

function show(state: E2eeAccountState, encrypted = 0, keys?: WorkspaceTrust) {
  const index = new Y.Doc();
  for (let i = 0; i < encrypted; i++) addNode(index, 'e' + i, { encrypted: true });
  const value = account(state);
  value.unlock.mockImplementation(async (secret: UnlockSecret) => checkSecret(secret));
  root.render(<EncryptionSettingsView account={value} user={new Y.Doc()} index={index} workspaceName="Acme" keys={keys} />);
  return value;
}

const dialog = () => document.querySelector<HTMLElement>('[role="dialog"]');
const dialogInputs = () => [...dialog()!.querySelectorAll<HTMLInputElement>('input')];
const submitIn = (label: string) => [...dialog()!.querySelectorAll<HTMLButtonElement>('button[type="submit"]')].find((b) => b.textContent === label)!;
const escape = () => act(() => void document.activeElement?.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })));

/** Step one of a dialog's unlock form, with the passphrase or, after the switch, the recovery key. */
async function giveSecret(kind: 'passphrase' | 'recoveryKey', value: string, submit: string) {
  if (kind === 'recoveryKey' && !dialogInputs().some((input) => input.type === 'text')) act(() => button('Use recovery key instead')!.click());
  type(dialogInputs()[0], value);
  await act(async () => submitIn(submit).click());
  await flush();
}

function deferred<T = void>() {
  let done!: (value: T) => void;
  const promise = new Promise<T>((resolve) => (done = resolve));
  return { promise, done };
}

describe('the encryption settings', () => {
  it.each<[E2eeAccountState, string, boolean, boolean]>([
    ['loading', 'Loading…', false, false],
    ['error', "Couldn't load your encryption settings", false, false],
    ['not-set-up', 'Set up encryption', true, false],
    ['locked', 'Encrypted pages are locked on this device', true, true],
    ['unlocked', "Your key's fingerprint", true, true],
  ])('shows the %s card, with the new pages and reset cards where they belong', (state, words, newPages, reset) => {
    show(state);
    expect(text()).toContain(words);
    expect(text().includes('Encrypt new pages automatically')).toBe(newPages);
    expect(text().includes('Lost your passphrase and recovery key?')).toBe(reset);
  });

  it('sets up with a checked passphrase and keeps the recovery key on screen until it is saved', async () => {
    const value = show('not-set-up');
    act(() => button('Set up encryption')!.click());
    const [first, second] = [...document.querySelectorAll<HTMLInputElement>('input[type="password"]')];
    type(first, 'short');
    act(() => button('Continue')!.click());
    expect(text()).toContain('Use at least 12 characters.');
    type(first, 'a long passphrase here');
    type(second, 'a long passphrase hers');
    act(() => button('Continue')!.click());
    expect(text()).toContain("The passphrases don't match.");
    type(second, 'a long passphrase here');
    act(() => button('Continue')!.click());
    await flush();
    expect(value.setup).toHaveBeenCalledWith('a long passphrase here');
    expect(text()).toContain('ZQRK-SETUP-KEY');
    expect(button('Continue')!.disabled).toBe(true);
    act(() => document.querySelector<HTMLInputElement>('[data-recovery-panel] input[type="checkbox"]')!.click());
    expect(button('Continue')!.disabled).toBe(false);
  });

  it('resets only after "RESET" is typed, trimmed and in capitals', async () => {
    const value = show('unlocked');
    act(() => button('Reset encryption')!.click());
    expect(text()).toContain('You get a new key and passphrase.');
    const [first, second] = [...document.querySelectorAll<HTMLInputElement>('input[type="password"]')];
    type(first, 'a long passphrase here');
    type(second, 'a long passphrase here');
    const confirm = document.querySelector<HTMLInputElement>('[data-reset-confirm]')!;
    const submit = () => [...document.querySelectorAll<HTMLButtonElement>('button[type="submit"]')].find((b) => b.textContent === 'Reset encryption')!;
    type(confirm, 'reset');
    expect(submit().disabled).toBe(true);
    type(confirm, ' RESET ');
    expect(submit().disabled).toBe(false);
    act(() => submit().click());
    await flush();
    expect(value.reset).toHaveBeenCalledWith('a long passphrase here');
    expect(text()).toContain('Save your new recovery key');
    expect(text()).toContain('ZQRK-NEW-KEY');
  });
});

describe('the change of passphrase', () => {
  it.each(['passphrase', 'recoveryKey'] as const)('takes the current %s, refusing a wrong one, then checks the new passphrase before changing it', async (kind) => {
    const value = show('unlocked');
    act(() => button('Change passphrase')!.click());
    expect(dialog()!.textContent).toContain('First, enter your current passphrase or your recovery key.');
    await giveSecret(kind, 'not it', 'Next');
    expect(dialog()!.textContent).toContain(kind === 'passphrase' ? 'That passphrase is wrong.' : "That recovery key doesn't match this account.");
    expect(dialog()!.textContent).not.toContain('Choose the new passphrase.');
    await giveSecret(kind, RIGHT[kind], 'Next');
    expect(dialog()!.textContent).toContain('Choose the new passphrase. Your recovery key keeps working.');
    expect(dialog()!.textContent).toContain('New passphrase');

    const [first, second] = dialogInputs();
    type(first, 'too short');
    type(second, 'too short');
    await act(async () => submitIn('Change passphrase').click());
    expect(dialog()!.textContent).toContain('Use at least 12 characters.');
    type(first, 'a whole new passphrase');
    await act(async () => submitIn('Change passphrase').click());
    expect(dialog()!.textContent).toContain("The passphrases don't match.");
    expect(value.changePassphrase).not.toHaveBeenCalled();

    type(second, 'a whole new passphrase');
    await act(async () => submitIn('Change passphrase').click());
    await flush();
    expect(value.changePassphrase).toHaveBeenCalledWith({ current: { [kind]: RIGHT[kind] }, next: 'a whole new passphrase' });
    expect(toast).toHaveBeenCalledWith('Passphrase changed');
    expect(dialog()).toBeNull();
  });

  it('cannot be closed while it works, and shows a failure in the dialog', async () => {
    const value = show('unlocked');
    const pending = deferred();
    value.changePassphrase.mockImplementationOnce(() => pending.promise.then(() => Promise.reject(new Error('The server had a problem.'))));
    act(() => button('Change passphrase')!.click());
    await giveSecret('passphrase', RIGHT.passphrase, 'Next');
    const [first, second] = dialogInputs();
    type(first, 'a whole new passphrase');
    type(second, 'a whole new passphrase');
    await act(async () => submitIn('Change passphrase').click());
    expect(submitIn('Changing…')).toBeTruthy();
    escape();
    expect(dialog()).not.toBeNull();
    await act(async () => pending.done());
    await flush();
    expect(dialog()!.textContent).toContain('The server had a problem.');
    expect(toast).not.toHaveBeenCalledWith('Passphrase changed');
  });
});

describe('the new recovery key', () => {
  it('refuses a wrong secret, then shows the new key once and stays open until it is saved', async () => {
    const value = show('unlocked');
    act(() => button('New recovery key')!.click());
    expect(dialog()!.textContent).toContain('Enter your current passphrase or recovery key. The new key replaces the old one.');
    await giveSecret('recoveryKey', 'ZQRK-OLD', 'Make new key');
    expect(dialog()!.textContent).toContain("That recovery key doesn't match this account.");
    await giveSecret('recoveryKey', RIGHT.recoveryKey, 'Make new key');
    expect(value.newRecoveryKey).toHaveBeenLastCalledWith({ recoveryKey: RIGHT.recoveryKey });
    expect(dialog()!.textContent).toContain('Save this key now. Your old recovery key no longer works.');
    expect(dialog()!.textContent).toContain('ZQRK-FRESH-KEY');

    escape();
    expect(dialog()).not.toBeNull();
    expect(button('Done')!.disabled).toBe(true);
    act(() => dialog()!.querySelector<HTMLInputElement>('[data-recovery-panel] input[type="checkbox"]')!.click());
    act(() => button('Done')!.click());
    expect(dialog()).toBeNull();

    act(() => button('New recovery key')!.click());
    expect(document.body.textContent).not.toContain('ZQRK-FRESH-KEY');
    expect(value.newRecoveryKey).toHaveBeenCalledTimes(2);
  });
});

describe('the trust rows', () => {
  const keys = (trust: TrustResult | null, names: Record<string, string> = {}): WorkspaceTrust => ({ trust, nameOf: (id) => names[id] ?? null, othersHoldKeys: undefined });

  it.each<[string, TrustResult | null, Record<string, string>, string[], string[]]>([
    ['no trust read yet', null, {}, [], ['shared with you', "couldn't be verified"]],
    ['all verified, own key', { sharedBy: null, unverified: [] }, {}, [], ['shared with you', "couldn't be verified"]],
    ['shared by a named member', { sharedBy: { userId: 'u-o', publicKey: '' }, unverified: [] }, { 'u-o': 'Olive' }, ['Encrypted pages shared with you by Olive', "Compare it with the one in their Settings > Encryption."], ['Not used']],
    ['shared by someone without a name', { sharedBy: { userId: 'u-x', publicKey: '' }, unverified: [] }, {}, ['Encrypted pages shared with you by a member'], ['Not used']],
    ['two epochs unverified', { sharedBy: null, unverified: [2, 3] }, {}, ["A key for this workspace couldn't be verified", "This device doesn't use it. Pages encrypted with it stay as they were.", 'Not used'], ['shared with you']],
  ])('%s', async (_name, trust, names, shown, hidden) => {
    const granter = (await crypto.subtle.generateKey(ECDH, true, ['deriveBits'])) as CryptoKeyPair;
    const publicKey = await exportPublicKey(granter.publicKey);
    if (trust?.sharedBy) trust.sharedBy.publicKey = publicKey;
    show('unlocked', 0, keys(trust, names));
    await flush();
    for (const words of shown) expect(text()).toContain(words);
    for (const words of hidden) expect(text()).not.toContain(words);
    expect(document.querySelectorAll('[data-trust="unverified"]').length).toBe(trust && trust.unverified.length > 0 ? 1 : 0);
    if (trust?.sharedBy) {
      await vi.waitFor(() => expect(document.querySelector('[data-trust="shared-by"] [data-fingerprint]')!.textContent).not.toBe('—'));
      expect(document.querySelector('[data-trust="shared-by"] [data-fingerprint]')!.textContent).toBe(fingerprintDisplay(await keyFingerprint(publicKey)));
    }
  });

  it('warns a reset with the pages that stay locked when someone else holds the keys', () => {
    show('unlocked', 1, { ...keys(null), othersHoldKeys: true });
    act(() => button('Reset encryption')!.click());
    expect(text()).toContain('1 encrypted page in Acme stays locked for you until a member who has the keys approves you again.');
  });
});

describe('the reset texts', () => {
  it.each([
    [0, undefined, 'You get a new key and passphrase. In each workspace, a member who has the keys must approve you again.'],
    [1, true, '1 encrypted page in Acme stays locked for you until a member who has the keys approves you again.'],
    [3, true, '3 encrypted pages in Acme stay locked for you until a member who has the keys approves you again.'],
    [3, false, 'Nobody else has the keys to Acme: its 3 encrypted pages will be unreadable for everyone, for good.'],
    [1, undefined, 'Nobody else has the keys to Acme: its 1 encrypted page will be unreadable for everyone, for good.'],
  ])('%i encrypted pages, others hold keys: %s', (pages, others, words) => {
    expect(resetWarning(pages, 'Acme', others)).toBe(words);
  });

  it.each([
    ['RESET', true],
    [' RESET ', true],
    ['reset', false],
    ['RESETS', false],
  ])('"%s" allows a reset: %s', (typed, allowed) => {
    expect(resetAllowed(typed)).toBe(allowed);
  });
});
