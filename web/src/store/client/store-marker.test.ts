// @vitest-environment happy-dom
import { beforeEach, describe, expect, it, vi } from 'vitest';

const KEY = 'qb:store';

// The marker is module state that lives for a page: every test is a fresh page load.
async function freshPage() {
  vi.resetModules();
  return import('./store-marker');
}

function otherTabWrites(value: string | null) {
  window.dispatchEvent(new StorageEvent('storage', { key: KEY, newValue: value }));
}

beforeEach(() => localStorage.clear());

describe('the store marker', () => {
  it('a start whose store is not the one last known healthy shows the notice until Dismiss confirms it', async () => {
    localStorage.setItem(KEY, 'store-old');
    const m = await freshPage();
    const seen: boolean[] = [];
    m.onLostNoticeChange((shown) => seen.push(shown));
    m.setStoreMarker('store-new', true);
    expect(m.lostNoticeShown()).toBe(true);
    // A workspace found at start must not silently adopt the new store while the notice is up.
    m.refreshStoreMarker();
    expect(localStorage.getItem(KEY)).toBe('store-old');
    m.confirmStoreMarker();
    expect(localStorage.getItem(KEY)).toBe('store-new');
    expect(m.lostNoticeShown()).toBe(false);
    expect(seen).toEqual([true, false]);
  });

  it('a healthy store is refreshed, and stops being refreshed once the store is deleted under the tab', async () => {
    const m = await freshPage();
    m.setStoreMarker('store-a', false);
    m.refreshStoreMarker();
    expect(localStorage.getItem(KEY)).toBe('store-a');
    localStorage.removeItem(KEY);
    m.markStoreUnhealthy();
    m.refreshStoreMarker();
    m.confirmStoreMarker();
    // A deleted store must never be named healthy, or the next start would miss the loss.
    expect(localStorage.getItem(KEY)).toBeNull();
  });

  it.each([
    ['this store', 'store-new', false],
    ['another store', 'store-other', true],
    ['a removal', null, true],
  ])('another tab writing %s hides the notice only when it names this store', async (_what, value, stillShown) => {
    const m = await freshPage();
    m.setStoreMarker('store-new', true);
    otherTabWrites(value);
    expect(m.lostNoticeShown()).toBe(stillShown);
  });

  it.each([
    ['names this store', 'store-a', null],
    ['names another store', 'store-b', 'store-b'],
  ])('removing local data clears the marker only when it %s', async (_what, stored, left) => {
    const m = await freshPage();
    m.setStoreMarker('store-a', false);
    localStorage.setItem(KEY, stored);
    m.clearStoreMarker();
    expect(localStorage.getItem(KEY)).toBe(left);
  });
});
