// @vitest-environment happy-dom
import { act, createElement } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AI_CONFIG_KEY } from '../model/names/storage-keys';
import { fakePlatform, fakeTokenStore, type FakeTokenStore } from '../session/testing/fakes';
import { current } from '../session/testing/platform-mock';
import { reactRootPerTest } from '../testing/react-root';
import type { DeviceAiConfig } from './ai-shapes';
import {
  DEFAULT_DEVICE_AI_CONFIG,
  createDeviceAiConfigStore,
  normaliseDeviceAiConfig,
  clearDeviceAiConfig,
  readDeviceAiConfig,
  useDeviceAiConfig,
  writeDeviceAiConfig,
  type DeviceAiConfigStore,
} from './device-ai-config';

vi.mock('../platform/load', () => import('../session/testing/platform-mock'));

const D = DEFAULT_DEVICE_AI_CONFIG;
const FILLED: DeviceAiConfig = {
  enabled: true,
  protocol: 'anthropic',
  baseUrl: 'https://gateway.example/v1',
  apiKey: 'sk-secret-key',
  model: 'claude-sonnet-4-5',
  source: 'device',
  allowWithoutAsking: true,
};

describe('the device configuration made safe', () => {
  it.each<[string, unknown, Partial<DeviceAiConfig>]>([
    ['nothing', undefined, {}],
    ['not an object', 'enabled', {}],
    ['truthy values that are not true', { enabled: 'true', allowWithoutAsking: 1 }, {}],
    ['an unknown protocol and source', { protocol: 'gemini', source: 'cloud' }, {}],
    ['the other protocol and sources', { protocol: 'anthropic', source: 'server' }, { protocol: 'anthropic', source: 'server' }],
    ['several trailing slashes and blanks', { baseUrl: '  http://127.0.0.1:11434/v1/// ' }, { baseUrl: 'http://127.0.0.1:11434/v1' }],
    ['a key and model with blanks', { apiKey: '  sk-1 \n', model: ' llama3.2 ' }, { apiKey: 'sk-1', model: 'llama3.2' }],
    ['texts that are not text', { baseUrl: 5, apiKey: {}, model: ['m'] }, {}],
    ['everything set', FILLED, FILLED],
  ])('%s', (_why, raw, expected) => {
    expect(normaliseDeviceAiConfig(raw)).toEqual({ ...D, ...expected });
  });
});

/** Every value local storage holds, keys and values together. */
const everythingStored = () => Object.entries({ ...localStorage }).flat().join('\n');

describe('the stored device configuration', () => {
  let keys: FakeTokenStore;
  let store: DeviceAiConfigStore;

  beforeEach(() => {
    localStorage.clear();
    keys = fakeTokenStore(null);
    store = createDeviceAiConfigStore(() => keys);
  });

  it('reads back normalised, with the key from the protected store and never from local storage', async () => {
    const written = await store.write({ ...FILLED, baseUrl: 'https://gateway.example/v1///', apiKey: '  sk-secret-key  ' });
    expect(written).toEqual(FILLED);
    expect(keys.value).toBe('sk-secret-key');
    expect(everythingStored()).not.toContain('sk-secret-key');
    expect(JSON.parse(localStorage.getItem(AI_CONFIG_KEY)!)).not.toHaveProperty('apiKey');
    const fresh = createDeviceAiConfigStore(() => keys);
    expect(await fresh.load()).toEqual(FILLED);
  });

  it('reads a missing or unreadable record as the defaults, and never takes a key from the record', async () => {
    expect(await store.load()).toEqual(D);
    for (const raw of ['{not json', 'null', '[1]', JSON.stringify({ ...FILLED, apiKey: 'sk-in-the-record' })]) {
      localStorage.setItem(AI_CONFIG_KEY, raw);
      expect(store.read().apiKey).toBe('');
    }
    expect(store.read()).toEqual({ ...FILLED, apiKey: '' });
  });

  it('forgets the key when one is written without it, and clears record and key together', async () => {
    await store.write(FILLED);
    await store.write({ ...FILLED, apiKey: ' ' });
    expect(keys.value).toBeNull();
    await store.write(FILLED);
    const told = vi.fn();
    store.subscribe(told);
    await store.clear();
    expect([localStorage.getItem(AI_CONFIG_KEY), keys.value, told.mock.calls.length]).toEqual([null, null, 1]);
    expect(store.read()).toEqual(D);
  });

  it('changes nothing when the protected store refuses the key', async () => {
    await store.write(FILLED);
    keys.failSet = new Error('credential store: locked');
    await expect(store.write({ ...FILLED, model: 'other', apiKey: 'sk-new' })).rejects.toThrow('credential store: locked');
    expect(store.read()).toEqual(FILLED);
  });

  it('keeps one snapshot while the stored text is the same, and a new one once it changed', async () => {
    await store.write(FILLED);
    const first = store.read();
    expect(store.read()).toBe(first);
    localStorage.setItem(AI_CONFIG_KEY, JSON.stringify({ ...FILLED, model: 'changed' }));
    expect(store.read()).not.toBe(first);
    expect(store.read().model).toBe('changed');
  });

  it("tells subscribers of a write, and of another tab's change to the record or to all keys", async () => {
    const told = vi.fn();
    const stop = store.subscribe(told);
    await store.write(FILLED);
    expect(told).toHaveBeenCalledTimes(1);
    keys.value = 'sk-from-the-other-tab';
    localStorage.setItem(AI_CONFIG_KEY, JSON.stringify({ ...FILLED, model: 'other-tab' }));
    window.dispatchEvent(new StorageEvent('storage', { key: AI_CONFIG_KEY }));
    expect(store.read().model).toBe('other-tab');
    await vi.waitFor(() => expect(store.read().apiKey).toBe('sk-from-the-other-tab'), { timeout: 10_000 });
    const before = told.mock.calls.length;
    window.dispatchEvent(new StorageEvent('storage', { key: 'qb:sidebar-width' }));
    expect(told).toHaveBeenCalledTimes(before);
    window.dispatchEvent(new StorageEvent('storage', { key: null }));
    expect(told.mock.calls.length).toBeGreaterThan(before);
    stop();
  });

  it('lets no read that started before a write bring the old key back', async () => {
    keys.value = 'sk-old';
    let release!: () => void;
    const get = keys.get;
    // The read takes the old key and answers only after the write is done.
    keys.get = () => new Promise((resolve) => (release = () => resolve('sk-old')));
    const pending = store.load();
    keys.get = get;
    await store.write({ ...FILLED, apiKey: 'sk-new' });
    release();
    await pending;
    expect(store.read().apiKey).toBe('sk-new');
  });
});

describe("the profile's store", () => {
  afterEach(() => (current.platform = null));

  it("keeps the key in the host's credential store, apart from the session token", async () => {
    localStorage.clear();
    const session = fakeTokenStore('session-token');
    const aiKeys = fakeTokenStore(null);
    const platform = fakePlatform(session);
    platform.aiKeyStore = aiKeys;
    current.platform = platform;
    await writeDeviceAiConfig(FILLED);
    expect([aiKeys.value, session.value]).toEqual(['sk-secret-key', 'session-token']);
    expect(readDeviceAiConfig()).toEqual(FILLED);
    expect(everythingStored()).not.toContain('sk-secret-key');
  });
});

describe('a screen that reads the configuration', () => {
  const root = reactRootPerTest();

  it('is drawn again on every write and clear', async () => {
    localStorage.clear();
    const platform = fakePlatform(fakeTokenStore(null));
    platform.aiKeyStore = fakeTokenStore(null);
    current.platform = platform;
    const Model = () => createElement('output', null, useDeviceAiConfig().model || '(none)');
    root.render(createElement(Model));
    await act(() => writeDeviceAiConfig({ ...FILLED, model: 'first' }));
    expect(root.container.textContent).toBe('first');
    await act(() => writeDeviceAiConfig({ ...FILLED, model: 'second' }));
    expect(root.container.textContent).toBe('second');
    await act(() => clearDeviceAiConfig());
    expect(root.container.textContent).toBe('(none)');
    current.platform = null;
  });
});
