import { describe, expect, it, vi } from 'vitest';
import { asksAtStart, createPersistence } from './storage-persistence';

function browser(answers: { persisted?: boolean; persist?: boolean | 'throws' }, native = false) {
  const storage = {
    persisted: vi.fn(async () => answers.persisted ?? false),
    persist: vi.fn(async () => {
      if (answers.persist === 'throws') throw new Error('not allowed');
      return answers.persist ?? false;
    }),
  };
  const persistence = createPersistence(() => storage);
  return {
    storage,
    persistence: { ...persistence, request: () => persistence.request(native), askOnce: () => persistence.askOnce(native) },
  };
}

describe('asking the browser to keep its storage', () => {
  it.each([
    ['already persistent: no request is made', { persisted: true }, true, true, 0],
    ['granted on request', { persist: true }, true, true, 1],
    ['refused', { persist: false }, false, false, 1],
    ['a request that throws counts as refused', { persist: 'throws' as const }, false, false, 1],
  ])('%s', async (_name, answers, answer, state, requests) => {
    const { storage, persistence } = browser(answers);
    await expect(persistence.request()).resolves.toBe(answer);
    expect(persistence.persistent()).toBe(state);
    expect(storage.persist).toHaveBeenCalledTimes(requests);
  });

  it('answers false inside the host without asking', async () => {
    const { storage, persistence } = browser({ persist: true }, true);
    await expect(persistence.request()).resolves.toBe(false);
    expect(storage.persisted).not.toHaveBeenCalled();
    expect(storage.persist).not.toHaveBeenCalled();
  });

  it('answers null to a second request while the first still runs', async () => {
    const { persistence } = browser({ persist: true });
    const first = persistence.request();
    expect(persistence.requesting()).toBe(true);
    await expect(persistence.request()).resolves.toBeNull();
    await expect(first).resolves.toBe(true);
    expect(persistence.requesting()).toBe(false);
  });

  it('keeps a grant when a later request is refused', async () => {
    const answers: { persist: boolean } = { persist: true };
    const { persistence } = browser(answers);
    await persistence.request();
    answers.persist = false;
    await persistence.request();
    expect(persistence.persistent()).toBe(true);
  });

  it('asks once for new pages and workspaces, however often they are made', async () => {
    const { storage, persistence } = browser({});
    persistence.askOnce();
    persistence.askOnce();
    await vi.waitFor(() => expect(persistence.persistent()).toBe(false));
    expect(storage.persist).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['a browser with client hints', { userAgentData: {} }, true],
    ["Apple's browser", { vendor: 'Apple Computer, Inc.' }, true],
    ['any other browser', { vendor: '' }, false],
  ])('decides whether %s is asked at start', (_name, nav, asks) => {
    expect(asksAtStart(nav)).toBe(asks);
  });
});
