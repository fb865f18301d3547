// The desktop adapter: `NativePlatform` over the host's command channel and native events. A refused command
// rejects with the channel's `HostError`, passed on unchanged; window operations are best effort and never fail
// visibly. Only the platform loader builds it.
import { CLOSE_EVENT, FILE_DROP_EVENT, PAUSE_EVENT } from '../model/names/event-names';
import type { StorageConnection } from '../store/protocol';
import { Channel, type HostBridge } from './bridge';
import { mimeFromName } from './file-drop';
import { HostError } from './host-error';
import type {
  BrowserSignIn,
  NativeFileDrop,
  NativePlatform,
  Unsubscribe,
  UpdateInfo,
  UpdateProgress,
} from './native-platform';
import { saveThroughDialog } from './save-dialog';

const ignore = () => {};

/**
 * Listens to a native event. The returned function works at once, even while the registration is still under way:
 * the listener is then removed as soon as the registration completes. A failed registration is ignored.
 */
export function subscribe(bridge: HostBridge, event: string, handler: (payload: unknown) => void): Unsubscribe {
  let removed = false;
  let unlisten: (() => void) | null = null;
  const safely = (fn: () => void) => {
    try {
      fn();
    } catch {
      // unlistening is best effort
    }
  };
  bridge
    .listen(event, (payload) => {
      if (!removed) handler(payload);
    })
    .then(
      (fn) => (removed ? safely(fn) : (unlisten = fn)),
      ignore,
    );
  return () => {
    if (removed) return;
    removed = true;
    if (unlisten) safely(unlisten);
  };
}

function toBytes(raw: unknown): Uint8Array {
  if (raw instanceof Uint8Array) return raw;
  if (raw instanceof ArrayBuffer) return new Uint8Array(raw);
  if (ArrayBuffer.isView(raw)) return new Uint8Array(raw.buffer, raw.byteOffset, raw.byteLength);
  if (Array.isArray(raw)) return Uint8Array.from(raw as number[]);
  throw new Error('The file could not be read');
}

interface DropPayload {
  x: number;
  y: number;
  files: { id: string; name: string; size: number }[];
}

async function readDrop(bridge: HostBridge, payload: DropPayload): Promise<NativeFileDrop | null> {
  const files: File[] = [];
  for (const listed of payload.files ?? []) {
    try {
      const bytes = toBytes(await bridge.invoke('dropped_file_read', { id: listed.id }));
      files.push(new File([bytes as BlobPart], listed.name, { type: mimeFromName(listed.name) }));
    } catch {
      // A file that vanished or cannot be read is left out without a message.
    }
  }
  return files.length > 0 ? { x: payload.x, y: payload.y, files } : null;
}

/** The page's own check before asking the host, with the host's wording. */
export function checkExternalLink(url: string): HostError | null {
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    return new HostError('Not a valid link');
  }
  if (parsed.protocol !== 'https:' && parsed.protocol !== 'mailto:') {
    return new HostError(`Links that start with ${parsed.protocol} are not opened`);
  }
  return null;
}

/** The loopback address the host's listener answers on. */
export const loopbackReturnUrl = (port: number) => `http://127.0.0.1:${port}/callback`;

/**
 * One browser sign-in over the host's loopback listener. The listener is started before the browser opens, so the
 * callback can never arrive first; any failure stops it again, and a cancel that comes while it is starting stops
 * it as soon as it runs.
 */
export function signInThroughLoopback(
  bridge: HostBridge,
  buildUrl: (returnUrl: string) => string,
  state: string,
  makeChannel: (onmessage: (message: string | null) => void) => { close(): void } = (onmessage) => new Channel(onmessage),
): BrowserSignIn {
  let settle!: (params: URLSearchParams | null) => void;
  let fail!: (failure: unknown) => void;
  const result = new Promise<URLSearchParams | null>((resolve, reject) => {
    settle = resolve;
    fail = reject;
  });
  let cancelled = false;
  let started = false;
  const channel = makeChannel((message) => {
    channel.close();
    settle(typeof message === 'string' ? new URLSearchParams(message) : null);
  });
  const stop = () => bridge.invoke('oauth_loopback_cancel').then(ignore, ignore);
  const failWith = async (failure: unknown) => {
    await stop();
    channel.close();
    fail(failure);
  };
  void (async () => {
    let port: number;
    try {
      ({ port } = (await bridge.invoke('oauth_loopback_start', { onResult: channel, state })) as { port: number });
    } catch (failure) {
      return failWith(failure);
    }
    started = true;
    if (cancelled) return void stop();
    try {
      await bridge.invoke('open_external', { url: buildUrl(loopbackReturnUrl(port)) });
    } catch (failure) {
      await failWith(failure);
    }
  })();
  return {
    result,
    cancel() {
      if (cancelled) return;
      cancelled = true;
      if (started) void stop();
      channel.close();
      settle(null);
    },
  };
}

export function createDesktopPlatform(bridge: HostBridge, win: Window = globalThis as unknown as Window): NativePlatform {
  const pauseHooks = new Set<() => unknown>();
  const closeHooks = new Set<() => unknown>();

  // Registered once for the page's life: every close request runs the hooks there are at that moment, together,
  // and then confirms, whatever they did; with no hooks the host is told at once.
  void bridge
    .listen(CLOSE_EVENT, () => {
      const hooks = [...pauseHooks, ...closeHooks];
      void Promise.allSettled(hooks.map((hook) => Promise.resolve().then(hook))).then(() =>
        bridge.invoke('close_ready').catch(ignore),
      );
    })
    .catch(ignore);

  // The host applies window commands to the window that sent them.
  const windowCommand = (name: string, args: Record<string, unknown> = {}) => bridge.invoke(`plugin:window|${name}`, args);

  return {
    kind: 'desktop',
    tokenStore: {
      get: async () => ((await bridge.invoke('token_get')) as string | null | undefined) ?? null,
      set: async (token) => void (await bridge.invoke('token_set', { token })),
      clear: async () => void (await bridge.invoke('token_clear')),
    },
    aiKeyStore: {
      get: async () => ((await bridge.invoke('ai_key_get')) as string | null | undefined) ?? null,
      set: async (key) => void (await bridge.invoke('ai_key_set', { key })),
      clear: async () => void (await bridge.invoke('ai_key_clear')),
    },
    onPause(hook) {
      pauseHooks.add(hook);
      const stop = subscribe(bridge, PAUSE_EVENT, () => void Promise.resolve().then(hook).catch(ignore));
      return () => {
        pauseHooks.delete(hook);
        stop();
      };
    },
    onCloseRequested(hook) {
      closeHooks.add(hook);
      return () => void closeHooks.delete(hook);
    },
    async openExternal(url) {
      const refusal = checkExternalLink(url);
      if (refusal) throw refusal;
      await bridge.invoke('open_external', { url });
    },
    saveFile: (name, blob) => saveThroughDialog(bridge.invoke, name, blob),
    async readClipboardImage() {
      const raw = await bridge.invoke('clipboard_image');
      return raw === null || raw === undefined ? null : new Blob([toBytes(raw) as BlobPart], { type: 'image/png' });
    },
    setStatusBar(theme) {
      windowCommand('set_theme', { value: theme }).catch(ignore);
    },
    hideSplash() {
      windowCommand('show')
        .then(() => windowCommand('set_focus'))
        .catch(ignore);
    },
    minimize() {
      windowCommand('minimize').catch(ignore);
    },
    storage: async () => (await bridge.invoke('storage_connection')) as StorageConnection,
    onFileDrop(listener) {
      return subscribe(bridge, FILE_DROP_EVENT, (payload) => {
        void readDrop(bridge, payload as DropPayload).then((drop) => drop && listener(drop));
      });
    },
    signInInBrowser: (buildUrl, state) => signInThroughLoopback(bridge, buildUrl, state),
    updates: {
      check: async () => ((await bridge.invoke('update_check')) as UpdateInfo | null | undefined) ?? null,
      async install(onProgress) {
        const channel = new Channel<UpdateProgress>(onProgress);
        try {
          await bridge.invoke('update_install', { onProgress: channel });
        } finally {
          channel.close();
        }
      },
    },
    isOnline: () => win.navigator.onLine,
    onNetworkChange(listener) {
      const online = () => listener(true);
      const offline = () => listener(false);
      win.addEventListener('online', online);
      win.addEventListener('offline', offline);
      return () => {
        win.removeEventListener('online', online);
        win.removeEventListener('offline', offline);
      };
    },
  };
}
