import { describe, expect, it } from 'vitest';
import { AiRequestError, CONCURRENCY_TEXT, DISABLED_TEXT, describeAiFailure } from './ai-errors';
import { needsSync, resolveAiMode } from './ai-mode';
import type { AiMode, AiSource, DeviceAiConfig, ServerAi } from './ai-shapes';
import { DEFAULT_DEVICE_AI_CONFIG } from './device-ai-config';

const USABLE: DeviceAiConfig = { ...DEFAULT_DEVICE_AI_CONFIG, enabled: true, baseUrl: 'http://127.0.0.1:11434/v1', model: 'llama3.2' };
const UNUSABLE: Record<string, DeviceAiConfig> = {
  'switched off': { ...USABLE, enabled: false },
  'without a model': { ...USABLE, model: '' },
  'without a base address': { ...USABLE, baseUrl: '' },
};
const SERVER_ON: ServerAi = { enabled: true, model: 'server-model' };

describe('the AI mode', () => {
  const device = (config: DeviceAiConfig): AiMode => ({ mode: 'device', config });
  const server: AiMode = { mode: 'server', model: 'server-model' };
  const off: AiMode = { mode: 'off' };

  // source, server AI, the mode with a usable configuration, the mode with an unusable one
  it.each<[AiSource, ServerAi | null, 'device' | AiMode, AiMode]>([
    ['auto', SERVER_ON, 'device', server],
    ['auto', { enabled: false }, 'device', off],
    ['auto', null, 'device', off],
    ['device', SERVER_ON, 'device', off],
    ['device', null, 'device', off],
    ['server', SERVER_ON, server, server],
    ['server', { enabled: false, model: 'ignored' }, off, off],
    ['server', null, off, off],
  ])('source %s with server AI %j: %j when usable, %j otherwise', (source, serverAi, usable, unusable) => {
    const config = { ...USABLE, source };
    expect(resolveAiMode(config, serverAi)).toEqual(usable === 'device' ? device(config) : usable);
    for (const [why, bad] of Object.entries(UNUSABLE)) expect(resolveAiMode({ ...bad, source }, serverAi), why).toEqual(unusable);
  });

  it('needs no key, and leaves out a model the server does not name', () => {
    expect(resolveAiMode({ ...USABLE, apiKey: '' }, null).mode).toBe('device');
    expect(resolveAiMode(DEFAULT_DEVICE_AI_CONFIG, { enabled: true })).toEqual({ mode: 'server' });
  });

  it.each<[AiMode, boolean, boolean]>([
    [server, false, true],
    [server, true, false],
    [device(USABLE), false, false],
    [off, false, false],
  ])('needs a sync for %j on the server: %s → %s', (mode, onServer, expected) => {
    expect(needsSync(mode, onServer)).toBe(expected);
  });
});

describe('the texts of AI failures', () => {
  it.each<[string, unknown, string]>([
    ['a request still running', new AiRequestError('busy', 429, 'AI_CONCURRENCY_LIMIT'), CONCURRENCY_TEXT],
    ['the AI switched off', new AiRequestError('off', 503, 'AI_DISABLED'), DISABLED_TEXT],
    ['a code of no interest', new AiRequestError('Quota used up', 402, 'QUOTA'), 'Quota used up'],
    ['any error with a message', new TypeError('fetch failed'), 'fetch failed'],
    ['an error without one', new Error(''), 'Fallback.'],
    ['a thrown text', 'oops', 'Fallback.'],
  ])('%s', (_why, failure, text) => {
    expect(describeAiFailure(failure, 'Fallback.')).toBe(text);
  });

  it('keeps only the codes it has a sentence for, and falls back to its own default', () => {
    expect(new AiRequestError('x', 400, 'INVALID_REQUEST').code).toBeUndefined();
    expect(new AiRequestError('x', 429, 'AI_CONCURRENCY_LIMIT')).toMatchObject({ name: 'AiRequestError', status: 429, code: 'AI_CONCURRENCY_LIMIT' });
    expect(describeAiFailure(null)).toBe('AI request failed.');
  });
});
