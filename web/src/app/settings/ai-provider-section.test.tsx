// @vitest-environment happy-dom
import { act } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { DeviceAiConfig, ProviderTestResult, ServerAi } from '../../assistant/ai-client';
import { DEFAULT_DEVICE_AI_CONFIG } from '../../assistant/device-ai-config';
import { reactRootPerTest } from '../../testing/react-root';
import { showNotice } from '../../ui/notice';
import { AiProviderSection, PROVIDER_TEXTS, type AiProviderActions } from './ai-provider-section';

vi.mock('../../ui/notice', () => ({ showNotice: vi.fn(), showErrorNotice: vi.fn() }));

const root = reactRootPerTest();
beforeEach(() => vi.mocked(showNotice).mockClear());

const USABLE: DeviceAiConfig = { ...DEFAULT_DEVICE_AI_CONFIG, enabled: true, baseUrl: 'http://127.0.0.1:11434/v1', model: 'llama3.2', source: 'server', allowWithoutAsking: true };

/** Actions whose tests wait until the test settles them. */
function fakeActions() {
  const tests: { config: DeviceAiConfig; signal: AbortSignal; settle(result: ProviderTestResult): void }[] = [];
  const actions: AiProviderActions & { written: DeviceAiConfig[]; cleared: number } = {
    written: [],
    cleared: 0,
    write: async (config) => void actions.written.push(config),
    clear: async () => void (actions.cleared += 1),
    test: (config, signal) => new Promise((resolve) => tests.push({ config, signal, settle: resolve })),
  };
  return { actions, tests };
}

function show(stored: DeviceAiConfig, serverAi: ServerAi | null = null, actions = fakeActions().actions) {
  root.render(<AiProviderSection stored={stored} serverAi={serverAi} actions={actions} />);
}

const byText = (text: string) => [...root.container.querySelectorAll<HTMLButtonElement>('button')].find((b) => b.textContent === text)!;
const field = (label: string) => root.container.querySelector<HTMLInputElement>(`[aria-label="${label}"]`)!;
const resultLine = () => root.container.querySelector('[data-result]')!.textContent;

function type(label: string, value: string) {
  const input = field(label);
  const setter = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(input), 'value')!.set!;
  act(() => {
    setter.call(input, value);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

const press = async (text: string) => {
  await act(async () => byText(text).click());
};

describe('the badge', () => {
  it.each<[string, DeviceAiConfig, ServerAi | null, string]>([
    ['a usable provider in use is active', { ...USABLE, source: 'device' }, null, 'Active'],
    ['a usable provider while the server is chosen is not in use', USABLE, { enabled: true }, 'Not in use'],
    ['a provider without a model is off', { ...USABLE, model: '', source: 'device' }, null, 'Off'],
  ])('%s', (_name, stored, serverAi, badge) => {
    show(stored, serverAi);
    expect(root.container.querySelector('[data-badge]')!.textContent).toBe(badge);
  });
});

describe('the form', () => {
  it('a preset fills protocol, address and model, keeps the key, and shows as chosen', () => {
    show({ ...DEFAULT_DEVICE_AI_CONFIG, apiKey: 'sk-kept' });
    act(() => byText('Anthropic').click());
    expect(field('Protocol').value).toBe('anthropic');
    expect(field('Base URL').value).toBe('https://api.anthropic.com/v1');
    expect(field('Model').value).toBe('claude-sonnet-4-5');
    expect(field('API key').value).toBe('sk-kept');
    expect(byText('Anthropic').getAttribute('aria-pressed')).toBe('true');
    type('Base URL', 'https://api.anthropic.com/v1//');
    expect(byText('Anthropic').getAttribute('aria-pressed')).toBe('true');
    expect(byText('OpenAI').getAttribute('aria-pressed')).toBe('false');
  });

  it('hides the key until asked to show it', () => {
    show(USABLE);
    expect(field('API key').type).toBe('password');
    act(() => byText('Show API key').click());
    expect(field('API key').type).toBe('text');
    expect(byText('Hide API key')).toBeTruthy();
  });
});

describe('Test connection', () => {
  it('tests the form as it stands and shows the latency, or the failure; editing clears the line', async () => {
    const { actions, tests } = fakeActions();
    show(USABLE, null, actions);
    type('Model', 'qwen3');
    await press('Test connection');
    expect(byText('Testing…').disabled).toBe(true);
    expect(tests[0].config).toMatchObject({ enabled: true, baseUrl: USABLE.baseUrl, model: 'qwen3' });
    await act(async () => tests[0].settle({ ok: true, latencyMs: 42, reply: 'OK' }));
    expect(resultLine()).toBe('Connected (42 ms)');
    type('Model', 'qwen3:8b');
    expect(resultLine()).toBe('');
    await press('Test connection');
    await act(async () => tests[1].settle({ ok: false, message: 'Could not reach the provider' }));
    expect(resultLine()).toBe('Could not reach the provider');
  });

  it('is off without an address or a model', () => {
    show(DEFAULT_DEVICE_AI_CONFIG);
    expect(byText('Test connection').disabled).toBe(true);
    type('Base URL', 'http://127.0.0.1:11434/v1');
    expect(byText('Test connection').disabled).toBe(true);
    type('Model', 'llama3.2');
    expect(byText('Test connection').disabled).toBe(false);
  });

  it('"Clear" cancels a running test, whose late answer is not shown', async () => {
    const { actions, tests } = fakeActions();
    show(USABLE, null, actions);
    await press('Test connection');
    await press('Clear');
    expect(tests[0].signal.aborted).toBe(true);
    expect(actions.cleared).toBe(1);
    expect(showNotice).toHaveBeenCalledWith(PROVIDER_TEXTS.cleared);
    await act(async () => tests[0].settle({ ok: true, latencyMs: 5, reply: 'OK' }));
    expect(resultLine()).toBe('');
  });
});

describe('Save and Clear', () => {
  it('saves the form switched on, keeping the stored source and confirmations choice', async () => {
    const { actions } = fakeActions();
    show(USABLE, null, actions);
    expect(byText('Save').disabled).toBe(true);
    type('API key', 'sk-new');
    await press('Save');
    expect(actions.written).toEqual([{ ...USABLE, apiKey: 'sk-new', enabled: true }]);
    expect(showNotice).toHaveBeenCalledWith(PROVIDER_TEXTS.saved);
  });

  it('offers Save for a filled configuration that is switched off, and Clear only with something to clear', () => {
    show({ ...USABLE, enabled: false });
    expect(byText('Save').disabled).toBe(false);
    show(DEFAULT_DEVICE_AI_CONFIG);
    expect(byText('Clear').disabled).toBe(true);
    type('API key', 'x');
    expect(byText('Clear').disabled).toBe(false);
  });
});
