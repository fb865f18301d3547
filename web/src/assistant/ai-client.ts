// Every AI request of the application comes through here. Each one first resolves where it runs (ai-mode.ts): on
// the person's own provider through the device runner, on the connected server, or nowhere, and says so in the
// request's own way (a thrown error, or one "error" event for chat).
import { AiNeedsSyncError, AiRequestError, NEEDS_SYNC, NOT_CONFIGURED, SUMMARY_NOT_CONFIGURED } from './ai-errors';
import { needsSync, resolveAiMode } from './ai-mode';
import type { AiMode, AssistRequest, ChatRequest, ChatStreamEvent, DeviceAiConfig, ServerAi, SummarizeRequest } from './ai-shapes';
import { loadDeviceAiConfig } from './device-ai-config';
import type { DeviceAgentContext, DeviceRunner, ProviderTestResult } from './device-runner-port';
import { streamServerAssist, streamServerChat, summarizeOnServer } from './server-ai';

export interface AiRequestOptions {
  workspaceId: string;
  /** Else the stored configuration. */
  deviceConfig?: DeviceAiConfig;
  serverAi: ServerAi | null | undefined;
  /** Whether the server holds this workspace; default true. */
  onServer?: boolean;
}

export type ChatOptions = AiRequestOptions & Omit<DeviceAgentContext, 'workspaceId' | 'localNumbering'>;

export const NO_DEVICE_RUNNER = 'Your own AI provider cannot be reached from this build.';

let loadRunner: () => Promise<DeviceRunner> = () => Promise.reject(new AiRequestError(NO_DEVICE_RUNNER, 0));
let runner: Promise<DeviceRunner> | null = null;

/** Where the device runner comes from; it is loaded on the first device-mode request. */
export function setDeviceRunnerLoader(load: () => Promise<DeviceRunner>): void {
  loadRunner = load;
  runner = null;
}

function deviceRunner(): Promise<DeviceRunner> {
  runner ??= loadRunner().catch((failure: unknown) => {
    runner = null;
    throw failure;
  });
  return runner;
}

type Resolved = { mode: AiMode; onServer: boolean };

async function resolve(options: AiRequestOptions): Promise<Resolved> {
  const config = options.deviceConfig ?? (await loadDeviceAiConfig());
  return { mode: resolveAiMode(config, options.serverAi), onServer: options.onServer ?? true };
}

/** The writing help's answer as text pieces. */
export async function* streamAssist(options: AiRequestOptions, request: AssistRequest, signal: AbortSignal): AsyncGenerator<string> {
  const { mode, onServer } = await resolve(options);
  if (mode.mode === 'off') throw new AiRequestError(NOT_CONFIGURED, 0);
  if (needsSync(mode, onServer)) throw new AiNeedsSyncError();
  if (mode.mode === 'server') return yield* streamServerAssist(options.workspaceId, request, signal);
  yield* (await deviceRunner()).streamDirectAssist(mode.config, request, signal);
}

/** A chat answer's events; a request that cannot run gives one "error" event and ends. */
export async function* streamChat(options: ChatOptions, request: ChatRequest, signal: AbortSignal): AsyncGenerator<ChatStreamEvent> {
  const { mode, onServer } = await resolve(options);
  if (mode.mode === 'off') return yield { type: 'error', message: NOT_CONFIGURED };
  if (needsSync(mode, onServer)) return yield { type: 'error', message: NEEDS_SYNC };
  if (mode.mode === 'server') return yield* streamServerChat(options.workspaceId, request, signal);
  const { workspaceId, deviceConfig: _config, serverAi: _serverAi, onServer: _onServer, ...agent } = options;
  const context: DeviceAgentContext = { ...agent, workspaceId, localNumbering: !onServer };
  const allowWithoutAsking = request.allowWithoutAsking ?? mode.config.allowWithoutAsking;
  yield* (await deviceRunner()).streamDirectChat(mode.config, context, { ...request, allowWithoutAsking }, signal);
}

export async function summarizeChat(options: AiRequestOptions, request: SummarizeRequest, signal: AbortSignal): Promise<string> {
  const { mode, onServer } = await resolve(options);
  if (mode.mode === 'off') throw new AiRequestError(SUMMARY_NOT_CONFIGURED, 0);
  if (needsSync(mode, onServer)) throw new AiNeedsSyncError();
  if (mode.mode === 'server') return summarizeOnServer(options.workspaceId, request, signal);
  return (await deviceRunner()).summarizeDirectChat(mode.config, request, signal);
}

export async function testDeviceProvider(config: DeviceAiConfig, signal?: AbortSignal): Promise<ProviderTestResult> {
  return (await deviceRunner()).testDeviceProvider(config, signal);
}

export { describeAiFailure, AiNeedsSyncError, AiRequestError } from './ai-errors';
export { needsSync, resolveAiMode, isUsableDeviceConfig } from './ai-mode';
export { AI_PROVIDER_PRESETS, type AiProviderPreset } from './ai-presets';
export type * from './ai-shapes';
export type { DeviceAgentContext, DeviceRunner, ProviderTestResult } from './device-runner-port';
export {
  clearDeviceAiConfig,
  DEFAULT_DEVICE_AI_CONFIG,
  loadDeviceAiConfig,
  normaliseDeviceAiConfig,
  readDeviceAiConfig,
  useDeviceAiConfig,
  writeDeviceAiConfig,
} from './device-ai-config';
