// The person's own provider as a model handle: an OpenAI-compatible chat-completions client or an Anthropic
// Messages client on the configured address, both over a fetch that cleans up what some gateways answer.
import { createAnthropic } from '@ai-sdk/anthropic';
import { createOpenAICompatible } from '@ai-sdk/openai-compatible';
import type { LanguageModel } from 'ai';
import type { DeviceAiConfig } from '../ai-shapes';

export type FetchFunction = typeof globalThis.fetch;

/** Local gateways take any key, but the clients refuse to send none. */
export const KEYLESS_PLACEHOLDER = 'not-needed';

const TRAILING_DONE = /\s*data:\s*\[DONE\]\s*$/;
const UNTOUCHED_STATUSES = new Set([204, 205, 304]);

function asksForStream(body: unknown): boolean {
  if (typeof body !== 'string') return false;
  try {
    const parsed: unknown = JSON.parse(body);
    return typeof parsed === 'object' && parsed !== null && (parsed as { stream?: unknown }).stream === true;
  } catch {
    return false;
  }
}

/**
 * Some OpenAI-compatible gateways end a plain JSON answer with the stream's closing "data: [DONE]" line, which no
 * JSON parser takes. Streamed answers are left alone: that line belongs there.
 */
export function answerCleaningFetch(base: FetchFunction = (...args) => globalThis.fetch(...args)): FetchFunction {
  return async (input, init) => {
    const response = await base(input, init);
    if (asksForStream(init?.body) || UNTOUCHED_STATUSES.has(response.status)) return response;
    const text = await response.text();
    const cleaned = text.replace(TRAILING_DONE, '');
    const headers = new Headers(response.headers);
    // The text is read decoded, so the encoding no longer describes it.
    headers.delete('content-encoding');
    if (cleaned !== text) headers.delete('content-length');
    return new Response(cleaned, { status: response.status, statusText: response.statusText, headers });
  };
}

export interface DeviceModel {
  model: LanguageModel;
  modelId: string;
}

export function createDeviceModel(config: DeviceAiConfig, fetch?: FetchFunction): DeviceModel {
  const baseURL = config.baseUrl.trim().replace(/\/+$/, '');
  const modelId = config.model.trim();
  const apiKey = config.apiKey.trim() || KEYLESS_PLACEHOLDER;
  const cleaningFetch = answerCleaningFetch(fetch);
  if (config.protocol === 'anthropic') {
    const provider = createAnthropic({
      baseURL,
      apiKey,
      fetch: cleaningFetch,
      // The provider refuses calls from a browser page without it.
      headers: { 'anthropic-dangerous-direct-browser-access': 'true' },
    });
    return { model: provider(modelId), modelId };
  }
  const provider = createOpenAICompatible({ name: 'norvane-device', baseURL, apiKey, fetch: cleaningFetch });
  return { model: provider.chatModel(modelId), modelId };
}
