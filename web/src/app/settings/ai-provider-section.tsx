// The AI settings' "Your own provider" section: presets, the connection form with its test, and saving or clearing
// the device's own provider. The key is kept by the configuration store, apart from the rest, on this device only.
import { useEffect, useRef, useState } from 'react';
import {
  AI_PROVIDER_PRESETS,
  clearDeviceAiConfig,
  isUsableDeviceConfig,
  resolveAiMode,
  testDeviceProvider,
  useDeviceAiConfig,
  writeDeviceAiConfig,
  type AiProtocol,
  type DeviceAiConfig,
  type ProviderTestResult,
  type ServerAi,
} from '../../assistant/ai-client';
import { Button } from '../../ui/button';
import { showErrorNotice, showNotice } from '../../ui/notice';
import { TextInput } from '../../ui/text-input';
import { CardSection } from '../shell/screen-layout';

export const PROVIDER_TEXTS = {
  title: 'Your own provider',
  intro:
    'Connect Ollama, any OpenAI-compatible or Anthropic-compatible gateway, or bring your own API key. Works on Norvane Cloud, self-hosted, and local-only workspaces.',
  protocolHelp: 'API contract spoken by your provider or gateway.',
  baseUrlHelp: 'The root address, ending in /v1 — for a local gateway e.g. http://127.0.0.1:11434/v1',
  keyHelp: 'Optional for local gateways. Stored only on this device, never synced to Norvane.',
  keyPlaceholder: 'Optional for local gateways',
  modelHelp: 'Model or combo ID accepted by your provider.',
  modelPlaceholder: 'e.g. default, gpt-4.1-mini, claude-sonnet-4-5',
  cleared: 'Device AI settings cleared',
  saved: 'AI settings saved',
} as const;

const PROTOCOL_LABELS: Record<AiProtocol, string> = {
  'openai-compatible': 'OpenAI-compatible (/v1)',
  anthropic: 'Anthropic (/v1/messages)',
};

export interface AiProviderActions {
  write(config: DeviceAiConfig): Promise<unknown>;
  clear(): Promise<void>;
  test(config: DeviceAiConfig, signal: AbortSignal): Promise<ProviderTestResult>;
}

const PROFILE_ACTIONS: AiProviderActions = { write: writeDeviceAiConfig, clear: clearDeviceAiConfig, test: testDeviceProvider };

interface Form {
  protocol: AiProtocol;
  baseUrl: string;
  apiKey: string;
  model: string;
}

const formOf = (config: DeviceAiConfig): Form => ({ protocol: config.protocol, baseUrl: config.baseUrl, apiKey: config.apiKey, model: config.model });
const withoutSlash = (address: string) => address.trim().replace(/\/+$/, '');

function badgeOf(stored: DeviceAiConfig, serverAi: ServerAi | null | undefined): 'Active' | 'Not in use' | 'Off' {
  if (resolveAiMode(stored, serverAi).mode === 'device') return 'Active';
  return isUsableDeviceConfig(stored) ? 'Not in use' : 'Off';
}

export interface AiProviderSectionProps {
  stored: DeviceAiConfig;
  serverAi?: ServerAi | null;
  actions?: AiProviderActions;
}

export function AiProviderSection({ stored, serverAi, actions = PROFILE_ACTIONS }: AiProviderSectionProps) {
  const [form, setForm] = useState<Form>(() => formOf(stored));
  const [showKey, setShowKey] = useState(false);
  const [result, setResult] = useState<string | null>(null);
  const [testing, setTesting] = useState(false);
  const running = useRef<AbortController | null>(null);

  // What is stored changed (saved, cleared, another tab): the form shows it.
  useEffect(() => setForm(formOf(stored)), [stored]);
  useEffect(() => () => running.current?.abort(), []);

  const cancelTest = () => {
    running.current?.abort();
    running.current = null;
    setTesting(false);
  };
  const edit = (change: Partial<Form>) => {
    setForm((now) => ({ ...now, ...change }));
    setResult(null);
  };
  const filled = form.baseUrl.trim() !== '' && form.model.trim() !== '';
  const differs =
    form.protocol !== stored.protocol || form.baseUrl !== stored.baseUrl || form.apiKey !== stored.apiKey || form.model !== stored.model;
  const anyField = form.baseUrl !== '' || form.apiKey !== '' || form.model !== '';

  async function test() {
    cancelTest();
    const controller = new AbortController();
    running.current = controller;
    setTesting(true);
    setResult(null);
    const outcome = await actions.test({ ...stored, enabled: true, ...form }, controller.signal).catch(
      (failure: unknown): ProviderTestResult => ({ ok: false, message: failure instanceof Error ? failure.message : String(failure) }),
    );
    if (running.current !== controller) return;
    running.current = null;
    setTesting(false);
    setResult(outcome.ok ? `Connected (${outcome.latencyMs} ms)` : outcome.message);
  }

  async function clear() {
    cancelTest();
    setResult(null);
    try {
      await actions.clear();
      setForm(formOf({ ...stored, protocol: 'openai-compatible', baseUrl: '', apiKey: '', model: '' }));
      showNotice(PROVIDER_TEXTS.cleared);
    } catch (failure) {
      showErrorNotice(failure instanceof Error ? failure.message : String(failure));
    }
  }

  async function save() {
    try {
      await actions.write({ ...stored, enabled: true, ...form });
      showNotice(PROVIDER_TEXTS.saved);
    } catch (failure) {
      showErrorNotice(failure instanceof Error ? failure.message : String(failure));
    }
  }

  return (
    <CardSection>
      <div id="ai-device" className="flex flex-col gap-3">
        <div className="flex items-center gap-2">
          <h3 className="text-sm font-semibold">{PROVIDER_TEXTS.title}</h3>
          <span data-badge className="rounded bg-black/5 px-1.5 py-0.5 text-xs dark:bg-white/10">
            {badgeOf(stored, serverAi)}
          </span>
        </div>
        <p className="text-sm opacity-70">{PROVIDER_TEXTS.intro}</p>
        <div className="flex flex-wrap gap-2" role="group" aria-label="Presets">
          {AI_PROVIDER_PRESETS.map((preset) => {
            const chosen = form.protocol === preset.protocol && withoutSlash(form.baseUrl) === withoutSlash(preset.baseUrl);
            return (
              <Button
                key={preset.id}
                size="sm"
                variant={chosen ? 'primary' : 'outline'}
                aria-pressed={chosen}
                onClick={() => edit({ protocol: preset.protocol, baseUrl: preset.baseUrl, model: preset.model })}
              >
                {preset.label}
              </Button>
            );
          })}
        </div>
        <label className="flex flex-col gap-1 text-sm">
          <span className="font-medium">Protocol</span>
          <span className="text-xs opacity-70">{PROVIDER_TEXTS.protocolHelp}</span>
          <select
            aria-label="Protocol"
            className="rounded-md border border-black/15 bg-transparent px-3 py-1.5 text-sm dark:border-white/20"
            value={form.protocol}
            onChange={(event) => edit({ protocol: event.target.value as AiProtocol })}
          >
            {(Object.keys(PROTOCOL_LABELS) as AiProtocol[]).map((protocol) => (
              <option key={protocol} value={protocol}>
                {PROTOCOL_LABELS[protocol]}
              </option>
            ))}
          </select>
        </label>
        <label className="flex flex-col gap-1 text-sm">
          <span className="font-medium">Base URL</span>
          <span className="text-xs opacity-70">{PROVIDER_TEXTS.baseUrlHelp}</span>
          <TextInput label="Base URL" value={form.baseUrl} onChange={(event) => edit({ baseUrl: event.target.value })} />
        </label>
        <div className="flex flex-col gap-1 text-sm">
          <span className="font-medium">API key</span>
          <span className="text-xs opacity-70">{PROVIDER_TEXTS.keyHelp}</span>
          <div className="flex gap-2">
            <TextInput
              label="API key"
              className="flex-1"
              type={showKey ? 'text' : 'password'}
              autoComplete="off"
              placeholder={PROVIDER_TEXTS.keyPlaceholder}
              value={form.apiKey}
              onChange={(event) => edit({ apiKey: event.target.value })}
            />
            <Button size="sm" variant="ghost" onClick={() => setShowKey((shown) => !shown)}>
              {showKey ? 'Hide API key' : 'Show API key'}
            </Button>
          </div>
        </div>
        <label className="flex flex-col gap-1 text-sm">
          <span className="font-medium">Model</span>
          <span className="text-xs opacity-70">{PROVIDER_TEXTS.modelHelp}</span>
          <TextInput label="Model" placeholder={PROVIDER_TEXTS.modelPlaceholder} value={form.model} onChange={(event) => edit({ model: event.target.value })} />
        </label>
        <p role="status" data-result className="min-h-5 text-sm">
          {result ?? ''}
        </p>
        <div className="flex flex-wrap gap-2">
          <Button variant="outline" disabled={testing || !filled} onClick={() => void test()}>
            {testing ? 'Testing…' : 'Test connection'}
          </Button>
          <Button variant="outline" disabled={!stored.enabled && !anyField} onClick={() => void clear()}>
            Clear
          </Button>
          <Button disabled={!filled || (!differs && stored.enabled)} onClick={() => void save()}>
            Save
          </Button>
        </div>
      </div>
    </CardSection>
  );
}

/** The section over this profile's stored configuration. */
export function DeviceAiProviderSection({ serverAi }: { serverAi?: ServerAi | null }) {
  return <AiProviderSection stored={useDeviceAiConfig()} serverAi={serverAi} />;
}
