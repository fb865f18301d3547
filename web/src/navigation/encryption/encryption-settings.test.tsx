// @vitest-environment happy-dom
import { act } from 'react';
import { describe, expect, it, vi } from 'vitest';
import * as Y from 'yjs';
import { reactRootPerTest } from '../../testing/react-root';
import type { E2eeAccountState } from '../../sync/keys/account-state';
import { addNode } from '../../sync/sealed/testing/crypt-world';
import { EncryptionSettingsView } from './encryption-settings';
import { resetAllowed, resetWarning } from './settings-texts';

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
    unlock: vi.fn(async () => undefined),
    lock: vi.fn(async () => undefined),
    reset: vi.fn(async () => 'ZQRK-NEW-KEY'),
  };
}

function show(state: E2eeAccountState, encrypted = 0) {
  const index = new Y.Doc();
  for (let i = 0; i < encrypted; i++) addNode(index, 'e' + i, { encrypted: true });
  const value = account(state);
  root.render(<EncryptionSettingsView account={value} user={new Y.Doc()} index={index} workspaceName="Acme" />);
  return value;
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
