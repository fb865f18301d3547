// The device runner: the three AI requests and the connection test, run against the person's own provider from
// the page. Loaded only when device mode is first used (ai-client.ts), with the workspace's tools handed in.
import { generateText, jsonSchema, stepCountIs, streamText, tool, type ModelMessage, type ToolSet } from 'ai';
import { EMPTY_SUMMARY } from '../ai-errors';
import type { AssistRequest, ChatRequest, ChatStreamEvent, DeviceAiConfig, SummarizeRequest } from '../ai-shapes';
import type { DeviceAgentContext, DeviceRunner, ProviderTestResult } from '../device-runner-port';
import { describeAiError } from './ai-error-text';
import { NO_TOOLS, type AgentToolkit, type AgentTurnContext, type AttachedPageRecord, type RunnerTool } from './agent-toolkit';
import {
  assistPrompt,
  assistSystemPrompt,
  CHAT_SUMMARY_MAX,
  chatSystemPrompt,
  MAX_ATTACHED_PAGES,
  MAX_CHAT_STEPS,
  STEP_LIMIT_NOTE,
  SUMMARY_SYSTEM_PROMPT,
  summaryPrompt,
} from './prompts';
import { createDeviceModel, type FetchFunction } from './provider-model';

export const TEST_PROMPT = 'Reply with OK';

// A failed call is told to the person at once; trying again is theirs to choose.
const NO_RETRIES = 0;

export class DeviceAiError extends Error {
  override readonly name = 'DeviceAiError';
}

function checkBaseUrl(config: DeviceAiConfig): string | null {
  const baseUrl = config.baseUrl.trim();
  if (!baseUrl) return 'Enter a base URL first.';
  if (!config.model.trim()) return 'Enter a model ID first.';
  let url: URL;
  try {
    url = new URL(baseUrl);
  } catch {
    return 'Base URL must be a valid http:// or https:// URL.';
  }
  if (url.protocol !== 'http:' && url.protocol !== 'https:') return 'Base URL must start with http:// or https://.';
  return null;
}

function browserTimeZone(): string {
  try {
    return Intl.DateTimeFormat().resolvedOptions().timeZone || 'UTC';
  } catch {
    return 'UTC';
  }
}

/** A tool that threw still answers the model, so the turn goes on. */
function asSdkTools(tools: Record<string, RunnerTool>): ToolSet {
  const out: ToolSet = {};
  for (const [name, entry] of Object.entries(tools)) {
    out[name] = tool({
      description: entry.description,
      inputSchema: jsonSchema(entry.inputSchema as Parameters<typeof jsonSchema>[0]),
      execute: async (input: unknown) => {
        try {
          return await entry.execute(input);
        } catch (failure) {
          return { error: describeAiError(failure) };
        }
      },
    });
  }
  return out;
}

async function attachedPages(toolkit: AgentToolkit, context: AgentTurnContext, ids: readonly string[] | undefined): Promise<AttachedPageRecord[]> {
  const wanted = [...new Set(ids ?? [])].slice(0, MAX_ATTACHED_PAGES);
  const pages: AttachedPageRecord[] = [];
  for (const id of wanted) {
    // A page that cannot be read is left out; the rest of the turn does not depend on it.
    const page = await toolkit.readPageContext(context, id).catch(() => null);
    if (page) pages.push(page);
  }
  return pages;
}

export interface DirectRunnerOptions {
  toolkit?: AgentToolkit;
  fetch?: FetchFunction;
}

export function createDirectRunner(options: DirectRunnerOptions = {}): DeviceRunner {
  const toolkit = options.toolkit ?? NO_TOOLS;
  const modelOf = (config: DeviceAiConfig) => createDeviceModel(config, options.fetch);

  async function testDeviceProvider(config: DeviceAiConfig, signal?: AbortSignal): Promise<ProviderTestResult> {
    const refused = checkBaseUrl(config);
    if (refused) return { ok: false, message: refused };
    try {
      const { model } = modelOf(config);
      const started = performance.now();
      const answer = await generateText({ model, prompt: TEST_PROMPT, maxOutputTokens: 8, maxRetries: NO_RETRIES, abortSignal: signal });
      const latencyMs = Math.max(1, Math.round(performance.now() - started));
      return { ok: true, latencyMs, reply: answer.text.trim() || 'OK' };
    } catch (failure) {
      return { ok: false, message: describeAiError(failure) };
    }
  }

  async function* streamDirectAssist(config: DeviceAiConfig, request: AssistRequest, signal: AbortSignal): AsyncGenerator<string> {
    if (signal.aborted) return;
    let failure: unknown = null;
    try {
      const result = streamText({
        model: modelOf(config).model,
        system: assistSystemPrompt(request.action),
        prompt: assistPrompt(request),
        maxRetries: NO_RETRIES,
        abortSignal: signal,
        onError: () => {},
      });
      for await (const part of result.fullStream) {
        if (signal.aborted) return;
        if (part.type === 'text-delta' && part.text) yield part.text;
        else if (part.type === 'error') {
          failure = part.error;
          break;
        }
      }
    } catch (thrown) {
      failure = thrown;
    }
    if (signal.aborted || failure === null) return;
    throw new DeviceAiError(describeAiError(failure));
  }

  async function summarizeDirectChat(config: DeviceAiConfig, request: SummarizeRequest, signal: AbortSignal): Promise<string> {
    let text: string;
    try {
      const answer = await generateText({
        model: modelOf(config).model,
        system: SUMMARY_SYSTEM_PROMPT,
        prompt: summaryPrompt(request),
        maxRetries: NO_RETRIES,
        abortSignal: signal,
      });
      text = answer.text;
    } catch (failure) {
      if (signal.aborted) throw failure;
      throw new DeviceAiError(describeAiError(failure));
    }
    const summary = text.trim().slice(0, CHAT_SUMMARY_MAX);
    if (!summary) throw new DeviceAiError(EMPTY_SUMMARY);
    return summary;
  }

  async function* streamDirectChat(
    config: DeviceAiConfig,
    context: DeviceAgentContext,
    request: ChatRequest,
    signal: AbortSignal,
  ): AsyncGenerator<ChatStreamEvent> {
    if (signal.aborted) return;
    const { model, modelId } = modelOf(config);
    let finished = false;
    try {
      const turn: AgentTurnContext = {
        ...context,
        model: modelId,
        messages: request.messages,
        allowWithoutAsking: request.allowWithoutAsking,
        timeZone: context.timeZone ?? browserTimeZone(),
      };
      const pages = await attachedPages(toolkit, turn, request.contextPageIds);
      if (signal.aborted) return;
      const system = chatSystemPrompt(request, Boolean(context.canEdit), pages);
      const messages: ModelMessage[] = request.messages.map(({ role, content }) => ({ role, content }));
      const result = streamText({
        model,
        system,
        messages,
        tools: asSdkTools(toolkit.buildAgentTools(turn)),
        stopWhen: stepCountIs(MAX_CHAT_STEPS),
        // The last step may only answer: it gets no tools and is told why.
        prepareStep: ({ stepNumber }) =>
          stepNumber === MAX_CHAT_STEPS - 1 ? { toolChoice: 'none', system: `${system}\n\n${STEP_LIMIT_NOTE}` } : undefined,
        maxRetries: NO_RETRIES,
        abortSignal: signal,
        onError: () => {},
      });
      for await (const part of result.fullStream) {
        if (signal.aborted) return;
        switch (part.type) {
          case 'text-delta':
            if (part.text) yield { type: 'text-delta', text: part.text };
            break;
          case 'tool-call':
            yield { type: 'tool-call', toolCallId: part.toolCallId, toolName: part.toolName, input: part.input };
            break;
          case 'tool-result':
            yield { type: 'tool-result', toolCallId: part.toolCallId, toolName: part.toolName, output: part.output };
            break;
          case 'tool-error':
            yield { type: 'tool-result', toolCallId: part.toolCallId, toolName: part.toolName, output: { error: describeAiError(part.error) } };
            break;
          case 'finish':
            finished = true;
            yield { type: 'finish', model: modelId, finishReason: part.finishReason };
            break;
          case 'error':
            yield { type: 'error', message: describeAiError(part.error) };
            return;
          default:
            break;
        }
      }
    } catch (failure) {
      if (signal.aborted) return;
      yield { type: 'error', message: describeAiError(failure) };
      return;
    }
    if (!finished && !signal.aborted) yield { type: 'finish', model: modelId, finishReason: 'stop' };
  }

  return { testDeviceProvider, streamDirectAssist, streamDirectChat, summarizeDirectChat };
}
