// What one chat request carries: when a summary starts, which messages it covers, the batches it is made in, and
// what is left out of a full request.
import { describe, expect, it, vi } from 'vitest';
import type { SummarizeRequest } from '../assistant/ai-shapes';
import { prepareChatContext, type PrepareChatContextInput } from './chat-context';
import type { ChatMessage } from './thread-shape';

/** Alternating user and assistant messages m0, m1, …; user messages at even places. */
const talk = (count: number, content = (i: number) => 'message ' + i): ChatMessage[] =>
  Array.from({ length: count }, (_, i) => ({ id: 'm' + i, role: i % 2 === 0 ? 'user' : 'assistant', content: content(i) }));

function prepare(messages: ChatMessage[], extra: Partial<PrepareChatContextInput> = {}) {
  const asked: SummarizeRequest[] = [];
  const summarize = vi.fn(async (request: SummarizeRequest) => {
    asked.push(request);
    return `  summary of ${request.messages.length}  `;
  });
  const result = prepareChatContext({ messages, reservedBytes: 0, summarize, signal: new AbortController().signal, now: () => 77, ...extra });
  return { result, asked };
}
const contents = (messages: { content: string }[]) => messages.map((m) => m.content);

describe('the rolling summary', () => {
  it('starts at the 41st unsummarised message and sends the newest 6 from the nearest user message', async () => {
    const forty = await prepare(talk(40)).result;
    expect([forty.summaryChanged, forty.messages.length]).toEqual([false, 40]);
    const { result, asked } = prepare(talk(41));
    const prepared = await result;
    // 41 messages: 6 from the end is m35, an assistant message; back to the user message m34.
    expect(contents(prepared.messages)).toEqual(['message 34', 'message 35', 'message 36', 'message 37', 'message 38', 'message 39', 'message 40']);
    expect(prepared.summary).toEqual({ text: 'summary of 34', throughMessageId: 'm33', updatedAt: 77 });
    expect(asked).toHaveLength(1);
    expect(asked[0]!.previousSummary).toBeUndefined();
  });

  it('starts on more than 48000 characters, and summarises only what follows the stored summary', async () => {
    const long = talk(10, (i) => (i < 8 ? 'x'.repeat(8001) : 'short'));
    const { result, asked } = prepare(long, { summary: { text: 'Before', throughMessageId: 'm1', updatedAt: 1 } });
    const prepared = await result;
    // Recent are m2..m9: 6 from the end is m4, a user message.
    expect(asked[0]).toMatchObject({ previousSummary: 'Before' });
    expect(asked[0]!.messages).toHaveLength(2);
    expect(prepared.summary!.throughMessageId).toBe('m3');
    expect(prepared.messages).toHaveLength(6);
  });

  it('summarises nothing when the split reaches the first message', async () => {
    const answers: ChatMessage[] = [{ id: 'u', role: 'user', content: 'q' }, ...talk(45).map((m) => ({ ...m, role: 'assistant' as const }))];
    const { result, asked } = prepare(answers);
    expect([(await result).summaryChanged, asked.length]).toEqual([false, 0]);
  });

  it('makes batches of at most 100 messages and 92160 bytes, each with the summary so far', async () => {
    const { result, asked } = prepare(talk(250, () => 'y'.repeat(1500)));
    await result;
    expect(asked.map((request) => request.messages.length)).toEqual([60, 60, 60, 60, 4]);
    expect(asked.slice(1).map((request) => request.previousSummary)).toEqual(['summary of 60', 'summary of 60', 'summary of 60', 'summary of 60']);
    const short = prepare(talk(250));
    await short.result;
    expect(short.asked.map((request) => request.messages.length)).toEqual([100, 100, 44]);
  });

  it('keeps the old state when summarising fails, and passes an abort on', async () => {
    const failing = async () => {
      throw new Error('offline');
    };
    const kept = await prepare(talk(41), { summarize: failing, summary: { text: 'Old', throughMessageId: 'zz', updatedAt: 1 } }).result;
    expect([kept.summaryChanged, kept.summary, kept.messages.length]).toEqual([false, undefined, 41]);
    const controller = new AbortController();
    const aborting = async () => {
      controller.abort();
      throw new DOMException('aborted', 'AbortError');
    };
    await expect(prepare(talk(41), { summarize: aborting, signal: controller.signal }).result).rejects.toThrow('aborted');
  });

  it('changes nothing when the summary comes back empty', async () => {
    const prepared = await prepare(talk(41), { summarize: async () => '   ' }).result;
    expect([prepared.summaryChanged, prepared.messages.length]).toEqual([false, 41]);
  });
});

describe('what the request carries', () => {
  it('cuts a message of 40000 characters to its first 31993 and "… (cut)"', async () => {
    const prepared = await prepare([{ id: 'u', role: 'user', content: 'z'.repeat(40000), source: 'typed' }]).result;
    const sent = prepared.messages[0]!;
    expect([sent.content.length, sent.content.endsWith('z… (cut)'), sent.source]).toEqual([32000, true, 'typed']);
  });

  it('leaves out blank messages and, with a large selection reserved, older ones, starting at a user message', async () => {
    const messages = talk(20, (i) => (i === 19 ? '  ' : 'w'.repeat(9000)));
    // An empty summary keeps every message recent, so only the budget decides.
    const noSummary = { summarize: async () => '' };
    const full = await prepare(messages, noSummary).result;
    expect([full.messages.length, full.leftOut]).toEqual([13, true]);
    expect(full.messages[0]!.role).toBe('user');
    const reserved = await prepare(messages, { ...noSummary, reservedBytes: 100_000 }).result;
    expect([reserved.messages.length, reserved.leftOut, reserved.messages[0]!.role]).toEqual([1, true, 'user']);
    const fits = await prepare(talk(6)).result;
    expect(fits.leftOut).toBe(false);
  });
});
