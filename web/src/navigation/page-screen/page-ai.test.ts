import { describe, expect, it } from 'vitest';
import { DEFAULT_DEVICE_AI_CONFIG } from '../../assistant/device-ai-config';
import type { DeviceAiConfig } from '../../assistant/ai-client';
import { pageAiAvailable, pageAiReason } from './page-ai';

const OWN: DeviceAiConfig = { ...DEFAULT_DEVICE_AI_CONFIG, enabled: true, baseUrl: 'https://gateway.test/v1', model: 'm' };
const SERVER = { enabled: true, model: 'server-model' };

describe('whether a page offers the writing help', () => {
  const ENCRYPTED = "AI isn't available on encrypted pages";
  it.each<[string, DeviceAiConfig, typeof SERVER | null, boolean, boolean, boolean, string | undefined]>([
    ['the own provider, on a local workspace', OWN, null, false, false, true, undefined],
    ['the own provider, on a sealed page', OWN, SERVER, true, true, true, undefined],
    ['the server, on a synced workspace', DEFAULT_DEVICE_AI_CONFIG, SERVER, true, false, true, undefined],
    ['the server, on a workspace it does not hold', DEFAULT_DEVICE_AI_CONFIG, SERVER, false, false, false, undefined],
    ['the server, on an end-to-end encrypted page', DEFAULT_DEVICE_AI_CONFIG, SERVER, true, true, false, ENCRYPTED],
    ['nothing set up, on an end-to-end encrypted page', DEFAULT_DEVICE_AI_CONFIG, null, true, true, false, ENCRYPTED],
    ['neither', DEFAULT_DEVICE_AI_CONFIG, null, true, false, false, undefined],
  ])('%s', (_name, config, serverAi, onServer, sealed, available, reason) => {
    expect(pageAiAvailable(config, serverAi, onServer, sealed)).toBe(available);
    expect(pageAiReason(config, serverAi, onServer, sealed)).toBe(reason);
  });
});
