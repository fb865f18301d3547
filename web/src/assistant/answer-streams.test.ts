import { describe, expect, it } from 'vitest';
import type { ChatStreamEvent } from './ai-shapes';
import { parseChatEvent, readChatEvents, readTextPieces } from './answer-streams';

/** A response whose body delivers exactly these pieces, one read each; `fail` errors the body after them. */
function piecewise(pieces: (string | Uint8Array)[], { fail }: { fail?: Error } = {}) {
  const state = { cancelled: false };
  const encoder = new TextEncoder();
  let next = 0;
  const body = new ReadableStream<Uint8Array>({
    pull(controller) {
      if (next < pieces.length) {
        const piece = pieces[next++];
        controller.enqueue(typeof piece === 'string' ? encoder.encode(piece) : piece);
      } else if (fail) controller.error(fail);
      else controller.close();
    },
    cancel() {
      state.cancelled = true;
    },
  });
  return { response: new Response(body), state };
}

async function collect<T>(stream: AsyncIterable<T>): Promise<T[]> {
  const out: T[] = [];
  for await (const item of stream) out.push(item);
  return out;
}

const live = () => new AbortController().signal;

describe('one chat event', () => {
  it.each<[string, string, ChatStreamEvent | null]>([
    ['one data line', 'data: {"type":"text-delta","text":"Hi"}', { type: 'text-delta', text: 'Hi' }],
    ['no blank after the colon', 'data:{"type":"text-delta","text":"Hi"}', { type: 'text-delta', text: 'Hi' }],
    ['two data lines joined with a newline', 'data: {"type":"text-delta",\ndata: "text":"a"}', { type: 'text-delta', text: 'a' }],
    ['other fields around the data', 'event: message\nid: 7\ndata: {"type":"text-delta","text":"x"}\r', { type: 'text-delta', text: 'x' }],
    ['a finish with extra fields', 'data: {"type":"finish","model":"m","finishReason":"stop","usage":{"tokens":3}}', { type: 'finish', model: 'm', finishReason: 'stop' }],
    ['no data line', 'event: ping\n: comment', null],
    ['empty data', 'data: \ndata:', null],
    ['data that is not JSON', 'data: [DONE]', null],
    ['JSON that is not an object', 'data: ["type"]', null],
    ['an object without a text type', 'data: {"type":3,"text":"x"}', null],
  ])('%s', (_why, block, event) => {
    expect(parseChatEvent(block)).toEqual(event);
  });
});

describe('the answer streams', () => {
  it('hold a character split across pieces until its rest arrives', async () => {
    const euro = new TextEncoder().encode('€');
    const { response } = piecewise(['a', euro.slice(0, 1), euro.slice(1), 'b']);
    const pieces = await collect(readTextPieces(response, live()));
    expect(pieces.join('')).toBe('a€b');
    expect(pieces.every((piece) => !piece.includes('\uFFFD'))).toBe(true);
  });

  it('read an answer without a body whole, and yield nothing for an empty one', async () => {
    const bodiless = (text: string) => ({ body: null, text: async () => text }) as unknown as Response;
    expect(await collect(readTextPieces(bodiless('whole answer'), live()))).toEqual(['whole answer']);
    expect(await collect(readTextPieces(bodiless(''), live()))).toEqual([]);
  });

  it('cut events wherever the pieces break, "\\r\\n" included, and deliver a last event without its blank line', async () => {
    const text = 'data: {"type":"text-delta","text":"one"}\r\n\r\n: keep-alive\n\ndata: {"type":"text-delta",\ndata: "text":"two"}\n\ndata: {"type":"finish","model":"m","finishReason":"stop"}';
    const expected = [
      { type: 'text-delta', text: 'one' },
      { type: 'text-delta', text: 'two' },
      { type: 'finish', model: 'm', finishReason: 'stop' },
    ];
    for (let size = 1; size <= 9; size++) {
      const pieces = text.match(new RegExp(`[^]{1,${size}}`, 'g'))!;
      expect(await collect(readChatEvents(piecewise(pieces).response, live())), `pieces of ${size}`).toEqual(expected);
    }
  });

  it('stop quietly and cancel the body on an abort, and when the reader stops early', async () => {
    const controller = new AbortController();
    // Two events in one piece: the second is not handed out after the abort either.
    const aborted = piecewise(['data: {"type":"text-delta","text":"a"}\n\ndata: {"type":"text-delta","text":"b"}\n\n', 'data: {"type":"text-delta","text":"c"}\n\n']);
    const seen: ChatStreamEvent[] = [];
    for await (const event of readChatEvents(aborted.response, controller.signal)) {
      seen.push(event);
      controller.abort();
    }
    expect([seen.length, aborted.state.cancelled]).toEqual([1, true]);

    const early = piecewise(['first', 'second']);
    for await (const _piece of readTextPieces(early.response, live())) break;
    expect(early.state.cancelled).toBe(true);
  });

  it('pass a body that breaks off on to the reader', async () => {
    const { response } = piecewise(['data: {"type":"text-delta","text":"a"}\n\n'], { fail: new TypeError('terminated') });
    await expect(collect(readChatEvents(response, live()))).rejects.toThrow('terminated');
  });
});
