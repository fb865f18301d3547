import { describe, expect, it, vi } from 'vitest';
import { cryptMenuItem } from './use-crypt-entry';

describe('the encryption entry in a menu', () => {
  it.each<[string, { disabledReason?: string; toSettings?: boolean }, boolean, 'open' | 'explain' | null]>([
    ['ready: opens the dialog', {}, false, 'open'],
    ['fixed in the settings: explains, with the way there', { disabledReason: 'Set up encryption in Settings first.', toSettings: true }, false, 'explain'],
    ['not fixed there: disabled with its reason', { disabledReason: 'Go online to change encryption.' }, true, null],
  ])('%s', (_, extra, disabled, action) => {
    const to = { open: vi.fn(), explain: vi.fn() };
    const item = cryptMenuItem({ label: 'Encrypt page…', mode: 'encrypt', ...extra }, to);
    expect(item).toMatchObject({ label: 'Encrypt page…', disabled, disabledReason: extra.disabledReason });
    if (!action) return;
    item.onSelect();
    expect(to.open).toHaveBeenCalledTimes(action === 'open' ? 1 : 0);
    expect(to.explain.mock.calls).toEqual(action === 'explain' ? [[extra.disabledReason]] : []);
  });
});
