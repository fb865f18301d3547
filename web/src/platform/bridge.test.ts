import { afterEach, describe, expect, it, vi } from 'vitest';
import { Channel, hostBridge, invoke, isNativeHost, listen } from './bridge';
import { HostError } from './host-error';

type Ipc = {
  event(name: string, payload: unknown, ids: number[]): void;
  channel(id: number, index: number, message: unknown): void;
};
const ipc = () => (globalThis as unknown as { __norvaneIpc: Ipc }).__norvaneIpc;

function answer(body: BodyInit | null, status: number, type: string) {
  return new Response(body, { status, headers: { 'Content-Type': type } });
}

function mockFetch(...responses: Response[]) {
  const fetchMock = vi.fn(async (_url: string, _init: RequestInit) => responses.shift() ?? answer('null', 200, 'application/json'));
  vi.stubGlobal('fetch', fetchMock);
  return fetchMock;
}

afterEach(() => vi.unstubAllGlobals());

describe('invoke', () => {
  it('posts JSON arguments to the command and resolves with the JSON answer', async () => {
    const fetchMock = mockFetch(answer('{"kept":[1,"two"]}', 200, 'application/json'));
    await expect(invoke('token_set', { token: 't"1' })).resolves.toEqual({ kept: [1, 'two'] });
    const [url, init] = fetchMock.mock.calls[0];
    expect(url).toBe('ipc://localhost/token_set');
    expect(init.method).toBe('POST');
    expect((init.headers as Record<string, string>)['Content-Type']).toBe('application/json');
    expect(init.body).toBe('{"token":"t\\"1"}');
  });

  it('percent-encodes the command name', async () => {
    const fetchMock = mockFetch();
    await invoke('plugin:window|show');
    expect(fetchMock.mock.calls[0][0]).toBe('ipc://localhost/plugin%3Awindow%7Cshow');
  });

  it('sends a raw body as it is, with the extra headers', async () => {
    const fetchMock = mockFetch(answer('true', 200, 'application/json'));
    const bytes = new Uint8Array([1, 2, 3]);
    await invoke('save_file', {}, { rawBody: bytes, headers: { 'x-file-name': 'a%20b.txt' } });
    const init = fetchMock.mock.calls[0][1];
    expect(init.body).toBe(bytes);
    expect(init.headers).toEqual({ 'x-file-name': 'a%20b.txt', 'Content-Type': 'application/octet-stream' });
  });

  it('resolves a raw answer as bytes', async () => {
    mockFetch(answer(new Uint8Array([9, 8, 7]), 200, 'application/octet-stream'));
    const result = (await invoke('dropped_file_read', { id: '1-0' })) as ArrayBuffer;
    expect([...new Uint8Array(result)]).toEqual([9, 8, 7]);
  });

  it.each([
    ['a refused command', () => mockFetch(answer('Command Token_get not found', 400, 'text/plain; charset=utf-8')), 'Command Token_get not found'],
    ['a hostile error text', () => mockFetch(answer('<img src=x onerror=alert(1)> %s', 500, 'text/plain')), '<img src=x onerror=alert(1)> %s'],
    ['an empty error answer', () => mockFetch(answer('', 500, 'text/plain')), ''],
    ['an unreachable channel', () => vi.stubGlobal('fetch', vi.fn(async () => Promise.reject(new TypeError('Load failed')))), 'Load failed'],
    ['a channel failing with a non-error', () => vi.stubGlobal('fetch', vi.fn(async () => Promise.reject('gone'))), 'gone'],
  ])('rejects %s with a HostError carrying the text as it is', async (_case, arrange, text) => {
    arrange();
    const failure = await invoke('Token_get').catch((reason: unknown) => reason);
    expect(failure).toBeInstanceOf(HostError);
    expect(failure).toBeInstanceOf(Error);
    expect((failure as HostError).name).toBe('HostError');
    expect((failure as HostError).message).toBe(text);
  });
});

describe('listen', () => {
  it('hands events to the handler until it stops listening', async () => {
    const fetchMock = mockFetch(answer('17', 200, 'application/json'), answer('null', 200, 'application/json'));
    const seen: unknown[] = [];
    const unlisten = await listen('qb://pause', (event) => seen.push(event));
    const listenBody = JSON.parse(fetchMock.mock.calls[0][1].body as string);
    expect(listenBody.event).toBe('qb://pause');
    ipc().event('qb://pause', null, [listenBody.handler]);
    ipc().event('qb://pause', null, [listenBody.handler + 1000]);
    await unlisten();
    ipc().event('qb://pause', null, [listenBody.handler]);
    expect(seen).toEqual([{ event: 'qb://pause', payload: null }]);
    expect(JSON.parse(fetchMock.mock.calls[1][1].body as string)).toEqual({ event: 'qb://pause', eventId: 17 });
  });

  it('passes a refused registration on as its HostError', async () => {
    mockFetch(answer('event.listen not allowed', 400, 'text/plain'));
    const failure = await listen('qb://pause', () => {}).catch((reason: unknown) => reason);
    expect(failure).toBeInstanceOf(HostError);
    expect((failure as HostError).message).toBe('event.listen not allowed');
  });
});

describe('hostBridge', () => {
  it('hands the handler the payload alone, and stops listening quietly even when the host refuses', async () => {
    const fetchMock = mockFetch(answer('3', 200, 'application/json'), answer('Not listening', 400, 'text/plain'));
    const payloads: unknown[] = [];
    const stop = await hostBridge.listen('norvane://file-drop', (payload) => payloads.push(payload));
    const { handler } = JSON.parse(fetchMock.mock.calls[0][1].body as string);
    ipc().event('norvane://file-drop', { x: 1, y: 2, files: [] }, [handler]);
    expect(payloads).toEqual([{ x: 1, y: 2, files: [] }]);
    expect(() => stop()).not.toThrow();
    await vi.waitFor(() => expect(fetchMock).toHaveBeenCalledTimes(2));
    ipc().event('norvane://file-drop', null, [handler]);
    expect(payloads).toHaveLength(1);
  });
});

describe('Channel', () => {
  it('travels as its id and delivers messages in the order they were sent', () => {
    const got: number[] = [];
    const channel = new Channel<{ n: number }>((message) => got.push(message.n));
    expect(JSON.stringify({ onProgress: channel })).toBe(`{"onProgress":"__CHANNEL__:${channel.id}"}`);
    for (const index of [2, 0, 1, 4, 3]) ipc().channel(channel.id, index, { n: index });
    expect(got).toEqual([0, 1, 2, 3, 4]);
    channel.close();
    ipc().channel(channel.id, 5, { n: 5 });
    expect(got).toHaveLength(5);
  });
});

describe('isNativeHost', () => {
  it('is false outside the host', () => {
    expect(isNativeHost()).toBe(false);
  });
});
