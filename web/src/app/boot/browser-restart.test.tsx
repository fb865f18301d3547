// @vitest-environment happy-dom
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { reactRootPerTest } from '../../testing/react-root';
import { BrowserRestartScreen, recordRestart, type RestartDeps } from './browser-restart';
import type { CookieJar } from './store-cookie';

const ID = 'a'.repeat(32);
const mount = reactRootPerTest();

function jar(sticks: boolean): CookieJar & { writes: string[] } {
  let value: string | null = null;
  const writes: string[] = [];
  return { writes, read: () => value, write: (v) => (writes.push(v), sticks && (value = v), undefined), works: () => sticks };
}

function deps(overrides: Partial<RestartDeps> = {}) {
  const storage = { setItem: vi.fn() };
  const d: RestartDeps & { storage: typeof storage } = {
    announce: vi.fn(),
    askOtherTabs: vi.fn(async () => false),
    probeStoreId: vi.fn(async () => ID),
    cookies: jar(true),
    storage,
    reload: vi.fn(),
    ...overrides,
  } as RestartDeps & { storage: typeof storage };
  return d;
}

const button = (label: string) => [...mount.container.querySelectorAll('button')].find((b) => b.textContent === label)!;
const click = async (label: string) => {
  await act(async () => button(label).click());
};

describe('the browser restart screen', () => {
  it('announces the deleted store and asks other tabs before offering the confirmation', async () => {
    const d = deps();
    mount.render(<BrowserRestartScreen storeId={ID} deps={d} />);
    expect(mount.container.textContent).toContain('Restart your browser to keep your notes safe');
    expect(d.announce).toHaveBeenCalledWith(ID);
    await click('I already restarted');
    expect(d.askOtherTabs).toHaveBeenCalledWith(ID);
    expect(mount.container.textContent).toContain("If you haven't quit the browser, new notes will be deleted. Only continue if you have.");
    await click('Cancel');
    expect(mount.container.textContent).not.toContain("If you haven't quit the browser, new notes will be deleted. Only continue if you have.");
  });

  it.each([
    ['answers "evicted"', async () => true],
    ['cannot be asked', async () => Promise.reject(new Error('no channel'))],
  ])('warns when another tab %s, and records nothing', async (_what, askOtherTabs) => {
    const d = deps({ askOtherTabs });
    mount.render(<BrowserRestartScreen storeId={ID} deps={d} />);
    await click('I already restarted');
    expect(mount.container.textContent).toContain('Another Norvane tab still holds the deleted notes. Switch to it and download a backup first, then quit the browser completely and open it again.');
    expect(d.reload).not.toHaveBeenCalled();
  });

  it('records the known store id in the cookie and reloads', async () => {
    const d = deps();
    mount.render(<BrowserRestartScreen storeId={ID} deps={d} />);
    await click('I already restarted');
    await click('Yes, I restarted');
    expect((d.cookies as ReturnType<typeof jar>).writes).toEqual([ID]);
    expect(d.storage.setItem).not.toHaveBeenCalled();
    expect(d.probeStoreId).not.toHaveBeenCalled();
    expect(d.reload).toHaveBeenCalled();
  });

  it('reads the store id again when only the deletion was known, and cannot check without one', async () => {
    const d = deps({ probeStoreId: vi.fn(async () => undefined) });
    mount.render(<BrowserRestartScreen deps={d} />);
    expect(d.announce).toHaveBeenCalledWith('deleted');
    await click('I already restarted');
    await click('Yes, I restarted');
    expect(mount.container.textContent).toContain("Can't check this browser's storage");
    expect(d.reload).not.toHaveBeenCalled();
  });
});

describe('recordRestart', () => {
  it('falls back to "qb:restart-ok" when the cookie does not read back', () => {
    const storage = { setItem: vi.fn() };
    recordRestart(ID, jar(false), storage);
    expect(storage.setItem).toHaveBeenCalledWith('qb:restart-ok', ID);
    const kept = { setItem: vi.fn() };
    recordRestart(ID, jar(true), kept);
    expect(kept.setItem).not.toHaveBeenCalled();
  });
});
