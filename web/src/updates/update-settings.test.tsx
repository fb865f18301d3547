// @vitest-environment happy-dom
import { act } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { reactRootPerTest } from '../testing/react-root';
import type { UpdateInfo } from '../platform/native-platform';
import { checkDescription, UpdateSettingsRows } from './update-settings';
import { checkNow, dismissUpdate, getUpdateState, resetUpdateStateForTests } from './update-state';

const root = reactRootPerTest();
const offer: UpdateInfo = { version: '0.14.0', notes: null, canInstall: true };
const rowText = (title: string) => document.querySelector(`[data-row="${title}"]`)?.textContent ?? null;
const buttonIn = (title: string) => document.querySelector(`[data-row="${title}"] button`) as HTMLButtonElement;

describe('the update settings rows', () => {
  beforeEach(() => localStorage.clear());

  it.each([
    ['while checking', { checking: true, lastError: 'old', lastChecked: 1, available: null }, 'Checking...'],
    ['after a failure', { checking: false, lastError: 'offline', lastChecked: 1, available: null }, "Couldn't check for updates: offline"],
    ['up to date', { checking: false, lastError: null, lastChecked: 1, available: null }, "You're up to date"],
    ['with an offer', { checking: false, lastError: null, lastChecked: 1, available: offer }, null],
    ['before any check', { checking: false, lastError: null, lastChecked: null, available: null }, null],
  ])('describe the check %s', (_what, state, text) => {
    expect(checkDescription(state)).toBe(text);
  });

  it('check by hand, and bring a dismissed offer back from its button', async () => {
    let answer: (value: UpdateInfo | null) => void = () => {};
    resetUpdateStateForTests({ check: () => new Promise((resolve) => (answer = resolve)), install: vi.fn() });
    root.render(<UpdateSettingsRows />);
    expect(buttonIn('Check for updates').textContent).toBe('Check for updates');
    act(() => buttonIn('Check for updates').click());
    expect(buttonIn('Check for updates').disabled).toBe(true);
    expect(rowText('Check for updates')).toContain('Checking...');
    await act(async () => answer(offer));
    expect(buttonIn('Check for updates').textContent).toBe('Norvane 0.14.0 is available');
    act(() => dismissUpdate());
    act(() => buttonIn('Check for updates').click());
    expect(getUpdateState().dismissed).toBe(false);
  });

  it('binds the switch to the saved setting', () => {
    resetUpdateStateForTests({ check: async () => null, install: vi.fn() });
    root.render(<UpdateSettingsRows />);
    const toggle = document.querySelector('[role="switch"]') as HTMLInputElement;
    expect(toggle.checked).toBe(true);
    act(() => toggle.click());
    expect(localStorage.getItem('norvane:auto-update-check')).toBe('0');
    expect(toggle.checked).toBe(false);
  });

  it('shows nothing without the host updater', async () => {
    resetUpdateStateForTests(undefined);
    root.render(<UpdateSettingsRows />);
    await act(() => checkNow());
    expect(root.container.textContent).toBe('');
  });
});
