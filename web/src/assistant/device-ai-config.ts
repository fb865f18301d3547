// This browser profile's own AI provider. Every read and write goes through `normaliseDeviceAiConfig`, so no caller
// ever meets a stored value it must second-guess. The JSON under the local storage key never holds the API key:
// that lives in the protected store (ai-key-store.ts) and is joined to the configuration in memory.
import { useSyncExternalStore } from 'react';
import { AI_CONFIG_KEY } from '../model/names/storage-keys';
import { defaultSecretStore, type SecretStore } from './ai-key-store';
import type { AiProtocol, AiSource, DeviceAiConfig } from './ai-shapes';

export const DEFAULT_DEVICE_AI_CONFIG: Readonly<DeviceAiConfig> = Object.freeze({
  enabled: false,
  protocol: 'openai-compatible',
  baseUrl: '',
  apiKey: '',
  model: '',
  source: 'auto',
  allowWithoutAsking: false,
});

const PROTOCOLS: readonly AiProtocol[] = ['openai-compatible', 'anthropic'];
const SOURCES: readonly AiSource[] = ['auto', 'device', 'server'];

const text = (value: unknown) => (typeof value === 'string' ? value.trim() : '');
const oneOf = <T extends string>(value: unknown, choices: readonly T[], fallback: T): T =>
  choices.includes(value as T) ? (value as T) : fallback;

export function normaliseDeviceAiConfig(raw: unknown): DeviceAiConfig {
  const loose = (typeof raw === 'object' && raw !== null ? raw : {}) as Record<string, unknown>;
  return {
    enabled: loose.enabled === true,
    protocol: oneOf(loose.protocol, PROTOCOLS, 'openai-compatible'),
    baseUrl: text(loose.baseUrl).replace(/\/+$/, ''),
    apiKey: text(loose.apiKey),
    model: text(loose.model),
    source: oneOf(loose.source, SOURCES, 'auto'),
    allowWithoutAsking: loose.allowWithoutAsking === true,
  };
}

/** The stored form: everything but the key. */
type StoredConfig = Omit<DeviceAiConfig, 'apiKey'>;

function parseStored(raw: string | null): StoredConfig {
  let parsed: unknown = null;
  if (raw !== null) {
    try {
      parsed = JSON.parse(raw);
    } catch {
      parsed = null;
    }
  }
  // A key an older record may hold is never read back from local storage.
  const { apiKey: _dropped, ...rest } = normaliseDeviceAiConfig(parsed);
  return rest;
}

function readRaw(): string | null {
  try {
    return localStorage.getItem(AI_CONFIG_KEY);
  } catch {
    return null;
  }
}

export interface DeviceAiConfigStore {
  /** The configuration now, with the key last read from the protected store (empty until it answered once). */
  read(): DeviceAiConfig;
  /** The configuration with the key read afresh from the protected store. */
  load(): Promise<DeviceAiConfig>;
  /** Stores the normalised configuration and gives it back; rejects, changing nothing, when the key cannot be kept. */
  write(config: DeviceAiConfig): Promise<DeviceAiConfig>;
  clear(): Promise<void>;
  subscribe(listener: () => void): () => void;
}

export function createDeviceAiConfigStore(secrets: () => SecretStore): DeviceAiConfigStore {
  const listeners = new Set<() => void>();
  let key = '';
  let keyRead: Promise<void> | null = null;
  // Bumped by every write and clear: a read of the protected store that started before one is stale.
  let generation = 0;
  // The snapshot stays the same object until the stored text or the key changes, as React's external stores need.
  let cachedRaw: string | null | undefined;
  let cachedKey = '';
  let snapshot: DeviceAiConfig = { ...DEFAULT_DEVICE_AI_CONFIG };

  const tell = () => {
    for (const listener of [...listeners]) {
      try {
        listener();
      } catch {
        // one subscriber's failure does not keep the others from hearing the change
      }
    }
  };

  const takeKey = (next: string) => {
    if (next === key) return;
    key = next;
    tell();
  };

  const readKey = (): Promise<void> => {
    const started = generation;
    return secrets()
      .get()
      .then(
        (stored) => {
          if (started === generation) takeKey(stored?.trim() ?? '');
        },
        () => {
          // an unreadable store leaves the key as last known; the next load asks again
        },
      );
  };

  const read = (): DeviceAiConfig => {
    keyRead ??= readKey();
    const raw = readRaw();
    if (raw !== cachedRaw || key !== cachedKey) {
      cachedRaw = raw;
      cachedKey = key;
      snapshot = { ...parseStored(raw), apiKey: key };
    }
    return snapshot;
  };

  const onStorage = (event: StorageEvent) => {
    if (event.key !== null && event.key !== AI_CONFIG_KEY) return;
    cachedRaw = undefined;
    // Another tab may have changed the key with the record.
    keyRead = readKey();
    tell();
  };

  return {
    read,
    async load() {
      keyRead = readKey();
      await keyRead;
      return read();
    },
    async write(config) {
      const normalised = normaliseDeviceAiConfig(config);
      const { apiKey, ...stored } = normalised;
      generation += 1;
      if (apiKey) await secrets().set(apiKey);
      else await secrets().clear();
      key = apiKey;
      try {
        localStorage.setItem(AI_CONFIG_KEY, JSON.stringify(stored));
      } catch {
        // storage blocked: the configuration lasts as long as this page
      }
      tell();
      return normalised;
    },
    async clear() {
      try {
        localStorage.removeItem(AI_CONFIG_KEY);
      } catch {
        // storage blocked: nothing was kept
      }
      generation += 1;
      key = '';
      tell();
      await secrets().clear();
    },
    subscribe(listener) {
      if (listeners.size === 0 && typeof window !== 'undefined') window.addEventListener('storage', onStorage);
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
        if (listeners.size === 0 && typeof window !== 'undefined') window.removeEventListener('storage', onStorage);
      };
    },
  };
}

let shared: DeviceAiConfigStore | null = null;

// The profile's one store. Its protected store is looked up at each use, so a read made before the platform
// loaded cannot send the host's key to the browser's store.
function profileStore(): DeviceAiConfigStore {
  shared ??= createDeviceAiConfigStore(defaultSecretStore);
  return shared;
}

export const readDeviceAiConfig = (): DeviceAiConfig => profileStore().read();
export const loadDeviceAiConfig = (): Promise<DeviceAiConfig> => profileStore().load();
export const writeDeviceAiConfig = (config: DeviceAiConfig): Promise<DeviceAiConfig> => profileStore().write(config);
export const clearDeviceAiConfig = (): Promise<void> => profileStore().clear();
export const subscribeDeviceAiConfig = (listener: () => void): (() => void) => profileStore().subscribe(listener);

/** The stored configuration, drawn again whenever it changes here or in another tab. */
export function useDeviceAiConfig(): DeviceAiConfig {
  return useSyncExternalStore(subscribeDeviceAiConfig, readDeviceAiConfig, readDeviceAiConfig);
}
