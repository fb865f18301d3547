// @vitest-environment happy-dom
import { act } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { reactRootPerTest } from '../../testing/react-root';
import type { E2eeAccountState } from '../../sync/keys/account-state';
import { LOCK_TEXTS, LockedView, pageLockState, type PageLock } from './page-lock';

const root = reactRootPerTest();

describe('the page lock', () => {
  it.each<[string, boolean, E2eeAccountState, boolean | null, PageLock]>([
    ['a plain page, whatever the account', false, 'locked', null, 'open'],
    ['while the account loads', true, 'loading', null, 'loading'],
    ['before any setup', true, 'not-set-up', null, 'not-set-up'],
    ['unlocked with a key of the workspace', true, 'unlocked', true, 'open'],
    ['unlocked without one', true, 'unlocked', false, 'waiting'],
    ['unlocked while the keys are read', true, 'unlocked', null, 'loading'],
    ['locked', true, 'locked', true, 'locked'],
    ['a record that did not load', true, 'error', null, 'locked'],
  ])('%s', (_label, encrypted, account, held, lock) => {
    expect(pageLockState(encrypted, account, held)).toBe(lock);
  });

  it.each<[Exclude<PageLock, 'open'>, string | null]>([
    ['loading', null],
    ['not-set-up', LOCK_TEXTS.notSetUp],
    ['locked', LOCK_TEXTS.locked],
    ['waiting', LOCK_TEXTS.waiting],
  ])('shows the %s view under the encrypted header', (lock, text) => {
    const onSetUp = vi.fn();
    root.render(<LockedView lock={lock} onUnlock={async () => undefined} onSetUp={onSetUp} />);
    const view = root.container.querySelector(`[data-locked-view="${lock}"]`)!;
    expect(view.textContent).toContain(LOCK_TEXTS.header);
    if (text) expect(view.textContent).toContain(text);
    expect(Boolean(view.querySelector('[aria-busy="true"]'))).toBe(lock === 'loading');
    expect(Boolean(view.querySelector('input'))).toBe(lock === 'locked');
    const setUp = [...view.querySelectorAll('button')].find((button) => button.textContent === LOCK_TEXTS.setUp);
    expect(Boolean(setUp)).toBe(lock === 'not-set-up');
    if (setUp) {
      act(() => setUp.click());
      expect(onSetUp).toHaveBeenCalled();
    }
  });
});
