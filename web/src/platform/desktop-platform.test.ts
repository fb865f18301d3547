// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CLOSE_EVENT, FILE_DROP_EVENT, PAUSE_EVENT } from '../model/names/event-names';
import type { HostBridge } from './bridge';
import { createDesktopPlatform, signInThroughLoopback } from './desktop-platform';
import { mimeFromName } from './file-drop';
import { HostError } from './host-error';

type Handler = (payload: unknown) => void;

/** A host whose commands answer from a table and whose event registrations complete when the test says so. */
function fakeHost(answers: Record<string, (args?: Record<string, unknown>) => unknown> = {}) {
  const calls: { command: string; args?: Record<string, unknown>; options?: unknown }[] = [];
  const listeners = new Map<string, Set<Handler>>();
  const pendingRegistrations: (() => void)[] = [];
  let holdRegistrations = false;
  const bridge: HostBridge = {
    invoke: vi.fn(async (command: string, args?: Record<string, unknown>, options?: unknown) => {
      calls.push({ command, args, options });
      const answer = answers[command];
      return answer ? answer(args) : null;
    }),
    listen: (event, handler) =>
      new Promise((resolve) => {
        const register = () => {
          const set = listeners.get(event) ?? new Set();
          listeners.set(event, set);
          set.add(handler);
          resolve(() => set.delete(handler));
        };
        if (holdRegistrations && event !== CLOSE_EVENT) pendingRegistrations.push(register);
        else register();
      }),
  };
  return {
    bridge,
    calls,
    names: () => calls.map((call) => call.command),
    emit: (event: string, payload: unknown = null) => listeners.get(event)?.forEach((handler) => handler(payload)),
    listenerCount: (event: string) => listeners.get(event)?.size ?? 0,
    hold: () => (holdRegistrations = true),
    completeRegistrations: () => pendingRegistrations.splice(0).forEach((register) => register()),
  };
}

const flush = async () => {
  for (let i = 0; i < 10; i++) await Promise.resolve();
};

describe('close and pause hooks', () => {
  it('confirms a close at once when no hook is registered', async () => {
    const host = fakeHost();
    createDesktopPlatform(host.bridge);
    await flush();
    host.emit(CLOSE_EVENT);
    await flush();
    expect(host.names()).toEqual(['close_ready']);
  });

  it('runs the pause and close hooks together and confirms once all of them are done, failed ones too', async () => {
    vi.useFakeTimers();
    try {
      const host = fakeHost();
      const platform = createDesktopPlatform(host.bridge);
      const order: string[] = [];
      platform.onPause(() => new Promise<void>((resolve) => setTimeout(() => (order.push('pause'), resolve()), 300)));
      platform.onCloseRequested(() => new Promise<void>((resolve) => setTimeout(() => (order.push('close'), resolve()), 200)));
      platform.onCloseRequested(() => {
        throw new Error('a broken hook');
      });
      await flush();
      host.emit(CLOSE_EVENT);
      await vi.advanceTimersByTimeAsync(299);
      expect(order).toEqual(['close']);
      expect(host.names()).not.toContain('close_ready');
      await vi.advanceTimersByTimeAsync(1);
      expect(order).toEqual(['close', 'pause']);
      expect(host.names()).toEqual(['close_ready']);
    } finally {
      vi.useRealTimers();
    }
  });

  it('calls a pause hook on each pause event and never after unsubscribing', async () => {
    const host = fakeHost();
    const platform = createDesktopPlatform(host.bridge);
    const hook = vi.fn();
    const off = platform.onPause(hook);
    await flush();
    host.emit(PAUSE_EVENT);
    host.emit(PAUSE_EVENT);
    await flush();
    expect(hook).toHaveBeenCalledTimes(2);
    off();
    host.emit(PAUSE_EVENT);
    host.emit(CLOSE_EVENT);
    await flush();
    expect(hook).toHaveBeenCalledTimes(2);
    expect(host.listenerCount(PAUSE_EVENT)).toBe(0);
  });

  it('never calls a pause hook unsubscribed before its event registration completed', async () => {
    const host = fakeHost();
    host.hold();
    const platform = createDesktopPlatform(host.bridge);
    const hook = vi.fn();
    platform.onPause(hook)();
    host.completeRegistrations();
    await flush();
    host.emit(PAUSE_EVENT);
    await flush();
    expect(hook).not.toHaveBeenCalled();
    expect(host.listenerCount(PAUSE_EVENT)).toBe(0);
  });

  it('ignores a failed event registration', async () => {
    const host = fakeHost();
    host.bridge.listen = () => Promise.reject(new HostError('plugin:event|listen not allowed'));
    const platform = createDesktopPlatform(host.bridge);
    const off = platform.onPause(() => {});
    await flush();
    expect(() => off()).not.toThrow();
  });
});

describe('readClipboardImage', () => {
  it.each([
    ['a picture as a PNG blob', new Uint8Array([0x89, 0x50, 0x4e, 0x47]), 4],
    ['nothing when the clipboard holds no picture', null, null],
  ])('answers %s', async (_case, answer, size) => {
    const host = fakeHost({ clipboard_image: () => answer });
    const picture = await createDesktopPlatform(host.bridge).readClipboardImage!();
    expect(picture === null ? null : picture.size).toBe(size);
    if (picture) expect(picture.type).toBe('image/png');
  });
});

describe('openExternal', () => {
  it.each([
    ['http://x', 'Links that start with http: are not opened'],
    ['http://example.com/', 'Links that start with http: are not opened'],
    ['javascript:alert(1)', 'Links that start with javascript: are not opened'],
    ['file:///etc/passwd', 'Links that start with file: are not opened'],
    ['norvane://localhost/w/x', 'Links that start with norvane: are not opened'],
    ['not a link', 'Not a valid link'],
    ['', 'Not a valid link'],
  ])('rejects %s with "%s" without calling the host', async (url, message) => {
    const host = fakeHost();
    const platform = createDesktopPlatform(host.bridge);
    const refusal = await platform.openExternal(url).catch((error: unknown) => error);
    expect(refusal).toBeInstanceOf(HostError);
    expect((refusal as Error).message).toBe(message);
    expect(host.names()).toEqual([]);
  });

  it.each(['https://Example.com', 'mailto:someone@example.com', 'HTTPS://example.com/a?b#c'])(
    'hands %s to open_external unchanged',
    async (url) => {
      const host = fakeHost();
      await createDesktopPlatform(host.bridge).openExternal(url);
      expect(host.calls).toEqual([{ command: 'open_external', args: { url }, options: undefined }]);
    },
  );
});

describe('native calls', () => {
  const failing = (text: string) => () => {
    throw new HostError(text);
  };

  it.each([
    ['tokenStore.get', 'token_get', (p: ReturnType<typeof createDesktopPlatform>) => p.tokenStore.get()],
    ['tokenStore.set', 'token_set', (p: ReturnType<typeof createDesktopPlatform>) => p.tokenStore.set('t')],
    ['tokenStore.clear', 'token_clear', (p: ReturnType<typeof createDesktopPlatform>) => p.tokenStore.clear()],
    ['aiKeyStore.get', 'ai_key_get', (p: ReturnType<typeof createDesktopPlatform>) => p.aiKeyStore!.get()],
    ['aiKeyStore.set', 'ai_key_set', (p: ReturnType<typeof createDesktopPlatform>) => p.aiKeyStore!.set('k')],
    ['aiKeyStore.clear', 'ai_key_clear', (p: ReturnType<typeof createDesktopPlatform>) => p.aiKeyStore!.clear()],
    ['openExternal', 'open_external', (p: ReturnType<typeof createDesktopPlatform>) => p.openExternal('https://x.example')],
    ['storage', 'storage_connection', (p: ReturnType<typeof createDesktopPlatform>) => p.storage()],
    ['saveFile', 'save_file', (p: ReturnType<typeof createDesktopPlatform>) => p.saveFile('a.txt', new Blob(['x']))],
  ])('%s passes the host error of a rejected %s on unchanged', async (_member, command, use) => {
    const text = `credential store: <script>alert("${command}")</script> %s \u0000`;
    const host = fakeHost({ [command]: failing(text) });
    const failure = await use(createDesktopPlatform(host.bridge)).catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(HostError);
    expect((failure as HostError).message).toBe(text);
  });

  it('reads a missing token or AI key as null', async () => {
    for (const answer of [null, undefined]) {
      const host = fakeHost({ token_get: () => answer, ai_key_get: () => answer });
      const platform = createDesktopPlatform(host.bridge);
      expect([await platform.tokenStore.get(), await platform.aiKeyStore!.get()]).toEqual([null, null]);
    }
  });

  it('keeps the AI key in commands of its own, apart from the session token', async () => {
    const host = fakeHost({ ai_key_get: () => 'sk-1' });
    const platform = createDesktopPlatform(host.bridge);
    await platform.aiKeyStore!.set('sk-"1"');
    expect(await platform.aiKeyStore!.get()).toBe('sk-1');
    await platform.aiKeyStore!.clear();
    expect(host.calls.map(({ command, args }) => [command, args])).toEqual([
      ['ai_key_set', { key: 'sk-"1"' }],
      ['ai_key_get', undefined],
      ['ai_key_clear', undefined],
    ]);
  });

  it('sends the token and the storage connection as the commands expect', async () => {
    const connection = { url: 'qbsql://localhost', secret: 'ab'.repeat(32), transport: 'xhr', mode: 'direct' };
    const host = fakeHost({ storage_connection: () => connection });
    const platform = createDesktopPlatform(host.bridge);
    await platform.tokenStore.set('tok"en');
    expect(host.calls[0]).toEqual({ command: 'token_set', args: { token: 'tok"en' }, options: undefined });
    expect(await platform.storage()).toEqual(connection);
  });

  it('saves a file with its bytes as the raw body and the name percent-encoded, saved or cancelled alike', async () => {
    for (const answer of [true, false]) {
      const host = fakeHost({ save_file: () => answer });
      await expect(createDesktopPlatform(host.bridge).saveFile('../ä b.txt', new Blob(['hi']))).resolves.toBeUndefined();
      const call = host.calls[0];
      expect(call.command).toBe('save_file');
      expect(call.options).toEqual({ rawBody: new Uint8Array([104, 105]), headers: { 'x-file-name': '..%2F%C3%A4%20b.txt' } });
    }
  });

  it('shows then focuses the window, themes and minimises it, and swallows every refusal', async () => {
    const host = fakeHost({
      'plugin:window|set_theme': failing('not allowed'),
      'plugin:window|minimize': failing('not allowed'),
    });
    const platform = createDesktopPlatform(host.bridge);
    platform.hideSplash();
    platform.setStatusBar('dark');
    platform.minimize();
    await flush();
    expect(host.names()).toEqual(['plugin:window|show', 'plugin:window|set_theme', 'plugin:window|minimize', 'plugin:window|set_focus']);
    expect(host.calls[1].args).toEqual({ value: 'dark' });
  });

  it('does not focus a window that could not be shown', async () => {
    const host = fakeHost({ 'plugin:window|show': failing('not allowed') });
    createDesktopPlatform(host.bridge).hideSplash();
    await flush();
    expect(host.names()).toEqual(['plugin:window|show']);
  });
});

describe('file drops', () => {
  it.each([
    ['photo.PNG', 'image/png'],
    ['a.b.jpeg', 'image/jpeg'],
    ['x.jpg', 'image/jpeg'],
    ['anim.gif', 'image/gif'],
    ['p.webp', 'image/webp'],
    ['p.avif', 'image/avif'],
    ['notes.txt', 'application/octet-stream'],
    ['README', 'application/octet-stream'],
    ['trailing.', 'application/octet-stream'],
  ])('types %s as %s', (name, type) => {
    expect(mimeFromName(name)).toBe(type);
  });

  it('reads every dropped file in order, skips the unreadable ones and reports the drop point', async () => {
    const host = fakeHost({
      dropped_file_read: (args) => {
        if (args?.id === 'gone') throw new HostError('The file is gone');
        return new Uint8Array([1, 2, 3]);
      },
    });
    const listener = vi.fn();
    createDesktopPlatform(host.bridge).onFileDrop(listener);
    await flush();
    host.emit(FILE_DROP_EVENT, {
      x: 10,
      y: 20,
      files: [
        { id: 'a', name: 'one.png', size: 3 },
        { id: 'gone', name: 'two.png', size: 3 },
        { id: 'c', name: '<img src=x onerror=alert(1)>.txt', size: 3 },
      ],
    });
    await vi.waitFor(() => expect(listener).toHaveBeenCalledTimes(1));
    const drop = listener.mock.calls[0][0];
    expect(drop.x).toBe(10);
    expect(drop.y).toBe(20);
    expect(drop.files.map((f: File) => [f.name, f.type, f.size])).toEqual([
      ['one.png', 'image/png', 3],
      ['<img src=x onerror=alert(1)>.txt', 'application/octet-stream', 3],
    ]);
    expect(host.calls.map((call) => call.args?.id)).toEqual(['a', 'gone', 'c']);
  });

  it('says nothing when no dropped file could be read', async () => {
    const host = fakeHost({
      dropped_file_read: () => {
        throw new HostError('Not a dropped file');
      },
    });
    const listener = vi.fn();
    createDesktopPlatform(host.bridge).onFileDrop(listener);
    await flush();
    host.emit(FILE_DROP_EVENT, { x: 0, y: 0, files: [{ id: 'a', name: 'a.png', size: 1 }] });
    await flush();
    expect(listener).not.toHaveBeenCalled();
  });
});

describe('network state', () => {
  let platform: ReturnType<typeof createDesktopPlatform>;
  beforeEach(() => {
    platform = createDesktopPlatform(fakeHost().bridge);
  });
  afterEach(() => vi.restoreAllMocks());

  it('follows the window online and offline events until unsubscribed', () => {
    const listener = vi.fn();
    const off = platform.onNetworkChange(listener);
    window.dispatchEvent(new Event('offline'));
    window.dispatchEvent(new Event('online'));
    off();
    window.dispatchEvent(new Event('offline'));
    expect(listener.mock.calls).toEqual([[false], [true]]);
    expect(typeof platform.isOnline()).toBe('boolean');
  });
});

describe('sign-in in the browser', () => {
  /** The channel the adapter hands the host, so the test can play the listener's one message. */
  function startWith(answers: Record<string, (args?: Record<string, unknown>) => unknown>) {
    const host = fakeHost({ oauth_loopback_start: () => ({ port: 49152 }), ...answers });
    let deliver!: (message: string | null) => void;
    let closed = 0;
    const attempt = signInThroughLoopback(host.bridge, (returnUrl) => 'https://server.test/go?return=' + encodeURIComponent(returnUrl), 'st', (onmessage) => {
      deliver = onmessage;
      return { close: () => void (closed += 1), toJSON: () => '__CHANNEL__:9' } as { close(): void };
    });
    return { host, attempt, deliver: (message: string | null) => deliver(message), closed: () => closed };
  }

  it('starts the listener with the state before it opens the address built on the loopback return', async () => {
    const { host, attempt, deliver } = startWith({});
    await flush();
    expect(host.calls.map(({ command, args }) => [command, JSON.parse(JSON.stringify(args ?? {}))])).toEqual([
      ['oauth_loopback_start', { onResult: '__CHANNEL__:9', state: 'st' }],
      ['open_external', { url: 'https://server.test/go?return=' + encodeURIComponent('http://127.0.0.1:49152/callback') }],
    ]);
    deliver('code=a&state=st');
    expect(Object.fromEntries((await attempt.result)!)).toEqual({ code: 'a', state: 'st' });
  });

  it('resolves null when the listener ends without a callback', async () => {
    const { attempt, deliver } = startWith({});
    await flush();
    deliver(null);
    expect(await attempt.result).toBeNull();
  });

  it.each([
    ['the listener cannot start', 'oauth_loopback_start'],
    ['the browser cannot be opened', 'open_external'],
  ])('stops the listener and rejects when %s', async (_what, failing) => {
    const { host, attempt, closed } = startWith({
      [failing]: () => {
        throw new HostError('refused');
      },
    });
    await expect(attempt.result).rejects.toThrow('refused');
    expect(host.names()).toContain('oauth_loopback_cancel');
    expect(closed()).toBe(1);
  });

  it('stops a listener that was still starting when cancelled, and never opens the browser', async () => {
    let started!: (answer: { port: number }) => void;
    const { host, attempt } = startWith({ oauth_loopback_start: () => new Promise((resolve) => (started = resolve)) });
    attempt.cancel();
    expect(await attempt.result).toBeNull();
    started({ port: 49152 });
    await flush();
    expect(host.names()).toEqual(['oauth_loopback_start', 'oauth_loopback_cancel']);
  });

  it('cancels a running listener', async () => {
    const { host, attempt } = startWith({});
    await flush();
    attempt.cancel();
    expect(await attempt.result).toBeNull();
    await flush();
    expect(host.names()).toEqual(['oauth_loopback_start', 'open_external', 'oauth_loopback_cancel']);
  });

  it('is what the desktop platform offers', () => {
    expect(typeof createDesktopPlatform(fakeHost().bridge).signInInBrowser).toBe('function');
  });
});

describe('updates', () => {
  it('checks through update_check and installs with a progress channel the host writes to', async () => {
    const offer = { version: '0.14.0', notes: null, canInstall: true };
    const host = fakeHost({
      update_check: () => offer,
      update_install: (args) => {
        const channel = JSON.parse(JSON.stringify(args)).onProgress as string;
        const id = Number(channel.replace('__CHANNEL__:', ''));
        const ipc = (globalThis as unknown as { __norvaneIpc: { channel(id: number, index: number, message: unknown): void } }).__norvaneIpc;
        ipc.channel(id, 1, { downloaded: 20, total: 20 });
        ipc.channel(id, 0, { downloaded: 10, total: 20 });
        throw new HostError('The signature verification failed');
      },
    });
    const platform = createDesktopPlatform(host.bridge);
    expect(await platform.updates!.check()).toEqual(offer);
    const seen: unknown[] = [];
    await expect(platform.updates!.install((p) => seen.push(p))).rejects.toThrow('The signature verification failed');
    expect(seen).toEqual([{ downloaded: 10, total: 20 }, { downloaded: 20, total: 20 }]);
    expect(host.names()).toEqual(['update_check', 'update_install']);
  });
});
