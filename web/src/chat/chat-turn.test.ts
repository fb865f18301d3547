// A chat turn over the panel's real thread list with a scripted answer: what is stored when, how the events build
// the answer, and how it ends on a step limit, an error, a thrown failure and a stop.
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { ChatRequest, ChatStreamEvent } from '../assistant/ai-shapes';
import { AiRequestError } from '../assistant/ai-errors';
import { joinAfterTool, runChatTurn, STEP_LIMIT_TEXT, type ChatTurnHost } from './chat-turn';
import { memoryStorage } from './testing/chat-fixtures';
import { createThreadBook, type ThreadBook } from './thread-book';
import { loadThreads } from './thread-store';

let book: ThreadBook;
let sent: ChatRequest[];

beforeEach(() => {
  vi.stubGlobal('localStorage', memoryStorage());
  book = createThreadBook('w', { startFresh: true, initialContextPageIds: ['page-1'] });
  sent = [];
});

function host(events: ChatStreamEvent[] | ((signal: AbortSignal) => AsyncIterable<ChatStreamEvent>), extra: Partial<ChatTurnHost> = {}): ChatTurnHost {
  return {
    thread: (id) => (book.get().activeThread.id === id ? book.get().activeThread : book.get().threads.find((thread) => thread.id === id)),
    updateThread: book.updateThread,
    async *stream(request, signal) {
      sent.push(request);
      if (typeof events === 'function') yield* events(signal);
      else yield* events;
    },
    summarize: async () => 'summary',
    model: 'llama3.2',
    allowWithoutAsking: false,
    timeZone: 'Europe/Berlin',
    ...extra,
  };
}

const turn = (text: string, signal = new AbortController().signal) => ({ threadId: book.get().activeThread.id, text, source: 'typed' as const, signal });
const answer = () => book.get().activeThread.messages.at(-1)!;

describe('a turn', () => {
  it('stores the question and the answer, titles a new thread, and sends the attached pages and selection', async () => {
    const selection = { pageId: 'p', pageTitle: 'Plan', blockCount: 2, markdown: '- a\n- b' };
    await runChatTurn(host([{ type: 'text-delta', text: 'Hi' }, { type: 'finish', model: 'server-model', finishReason: 'stop' }]), { ...turn('  What is   in my notes?  '), selection });
    const [stored] = loadThreads('w');
    expect(stored).toMatchObject({ title: 'What is in my notes?', contextPageIds: ['page-1'] });
    expect(stored!.messages.map((m) => [m.role, m.content, m.source, m.model])).toEqual([
      ['user', 'What is   in my notes?', 'typed', undefined],
      ['assistant', 'Hi', undefined, 'server-model'],
    ]);
    expect(sent).toEqual([
      { messages: [{ role: 'user', content: 'What is   in my notes?', source: 'typed' }], allowWithoutAsking: false, contextPageIds: ['page-1'], contextSelection: selection, timeZone: 'Europe/Berlin' },
    ]);
  });

  it('builds the answer from text and tool events, a paragraph apart, and records the tool results', async () => {
    await runChatTurn(
      host([
        { type: 'text-delta', text: 'Let me look.' },
        { type: 'tool-call', toolCallId: 'c1', toolName: 'search_notes', input: { query: 'garden' } },
        { type: 'tool-call', toolCallId: 'c1', toolName: 'search_notes', input: { query: 'again' } },
        { type: 'tool-result', toolCallId: 'c1', toolName: 'search_notes', output: { results: [1, 2] } },
        { type: 'tool-result', toolCallId: 'c2', toolName: 'read_page', output: { error: 'Page not found' } },
        { type: 'text-delta', text: 'Found ' },
        { type: 'text-delta', text: 'two.' },
        { type: 'finish', model: '', finishReason: 'stop' },
      ]),
      turn('Garden?'),
    );
    expect(answer().content).toBe('Let me look.\n\nFound two.');
    expect(answer().model).toBe('llama3.2');
    expect(answer().toolCalls).toEqual([
      { id: 'c1', name: 'search_notes', input: { query: 'garden' }, summary: 'Found 2 matching notes', status: 'done' },
      { id: 'c2', name: 'read_page', summary: 'Page not found', status: 'error' },
    ]);
  });

  it.each<[string, ChatStreamEvent[], string]>([
    ['the step limit', [{ type: 'finish', model: 'm', finishReason: 'tool-calls' }], STEP_LIMIT_TEXT],
    ['an error event', [{ type: 'text-delta', text: 'Part' }, { type: 'error', message: 'The connection was lost.' }], 'The connection was lost.'],
  ])('ends on %s with the error under the answer', async (_, events, error) => {
    await runChatTurn(host(events), turn('Go'));
    expect(loadThreads('w')[0]!.messages.at(-1)!.error).toBe(error);
  });

  it('keeps the code of a thrown failure in memory and stores the text, finishing running tools', async () => {
    const failing = async function* (): AsyncIterable<ChatStreamEvent> {
      yield { type: 'tool-call', toolCallId: 'c', toolName: 'list_tree', input: {} };
      throw new AiRequestError('busy', 429, 'AI_CONCURRENCY_LIMIT');
    };
    await runChatTurn(host(failing), turn('Go'));
    expect(answer()).toMatchObject({ error: 'Another AI request is still running. Wait a moment and try again.', errorCode: 'AI_CONCURRENCY_LIMIT' });
    expect(answer().toolCalls![0]!.status).toBe('done');
    const stored = loadThreads('w')[0]!.messages.at(-1)!;
    expect([stored.error, stored.errorCode]).toEqual([answer().error, undefined]);
    await runChatTurn(
      host(async function* () {
        yield* [];
        throw 'odd';
      }),
      turn('Again'),
    );
    expect(answer().error).toBe('Something went wrong.');
  });

  it('stops quietly on an abort, keeping the answer so far', async () => {
    const controller = new AbortController();
    const stopping = async function* (signal: AbortSignal): AsyncIterable<ChatStreamEvent> {
      yield { type: 'text-delta', text: 'Half' };
      controller.abort();
      if (signal.aborted) return;
      yield { type: 'text-delta', text: ' more' };
    };
    await runChatTurn(host(stopping), turn('Go', controller.signal));
    expect([answer().content, answer().error]).toEqual(['Half', undefined]);
    expect(loadThreads('w')[0]!.messages.at(-1)!.content).toBe('Half');
  });

  it('marks the answer when older messages were left out and stores a new summary', async () => {
    for (let i = 0; i < 20; i += 1) await runChatTurn(host([{ type: 'text-delta', text: 'ok' }]), turn('q' + i));
    const onSummarizing = vi.fn();
    await runChatTurn(host([{ type: 'text-delta', text: 'ok' }], { onSummarizing }), turn('last'));
    expect(onSummarizing).toHaveBeenCalledWith(true);
    expect(loadThreads('w')[0]!.summary).toMatchObject({ text: 'summary' });
    expect(sent.at(-1)!.summary).toBe('summary');
  });

  it('with a selection of 100 KB reserved sends fewer messages and says older ones were left out', async () => {
    for (let i = 0; i < 3; i += 1) await runChatTurn(host([{ type: 'text-delta', text: 'ok' }]), turn('q'.repeat(9000)));
    expect(answer().olderLeftOut).toBeUndefined();
    const selection = { pageId: 'p', pageTitle: 'P', blockCount: 1, markdown: 'b'.repeat(100_000) };
    await runChatTurn(host([{ type: 'text-delta', text: 'ok' }]), { ...turn('with selection'), selection });
    expect(answer().olderLeftOut).toBe(true);
    expect(sent.at(-1)!.messages.map((m) => m.content.length)).toEqual([9000, 2, 9000, 2, 14]);
  });
});

describe('text after a tool', () => {
  it.each([
    ['', 'Hi', 'Hi'],
    ['Done.', 'Next', 'Done.\n\nNext'],
    ['Done.\n', 'Next', 'Done.\n\nNext'],
    ['Done.\n\n', 'Next', 'Done.\n\nNext'],
    ['Done.', '\nNext', 'Done.\nNext'],
  ])('%j + %j reads %j', (content, text, joined) => {
    expect(joinAfterTool(content, text)).toBe(joined);
  });
});
