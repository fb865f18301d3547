// The page's side of the desktop host's command channel: the only code that calls it. A call is a POST to
// "ipc://localhost/<command>" with JSON arguments or a raw body; the host answers with JSON, raw bytes, or the error
// text, and a failed call rejects with a `HostError` whose message is that text. Events and typed-channel messages
// come back as script the host evaluates: window.__norvaneIpc.event(name, payload, handlerIds) and
// window.__norvaneIpc.channel(id, index, message). Both carry JSON values only.
import { HostError } from './host-error';

const IPC_URL = 'ipc://localhost/';

export type EventHandler<T = unknown> = (event: { event: string; payload: T }) => void;

interface IpcReceiver {
  event(name: string, payload: unknown, handlerIds: number[]): void;
  channel(id: number, index: number, message: unknown): void;
}

type Callback = (value: unknown) => void;

let nextId = 1;
const callbacks = new Map<number, Callback>();
const channels = new Map<number, Channel<unknown>>();

function receiver(): IpcReceiver {
  const holder = globalThis as unknown as { __norvaneIpc?: IpcReceiver };
  if (!holder.__norvaneIpc) {
    holder.__norvaneIpc = {
      event(name, payload, handlerIds) {
        for (const id of handlerIds) callbacks.get(id)?.({ event: name, payload });
      },
      channel(id, index, message) {
        channels.get(id)?.receive(index, message);
      },
    };
  }
  return holder.__norvaneIpc;
}

/** True inside the desktop host, where the page is served from the host's own scheme. */
export function isNativeHost(): boolean {
  return typeof location !== 'undefined' && location.protocol === 'norvane:';
}

/**
 * A typed channel: pass it as an argument and the host streams messages back while the command runs or later.
 * Messages reach onmessage one by one in the order the host sent them, whatever order they arrive in.
 */
export class Channel<T = unknown> {
  readonly id: number;
  onmessage: (message: T) => void;
  #next = 0;
  #early = new Map<number, T>();

  constructor(onmessage: (message: T) => void = () => {}) {
    receiver();
    this.id = nextId++;
    this.onmessage = onmessage;
    channels.set(this.id, this as Channel<unknown>);
  }

  /** @internal called by the host's delivery script */
  receive(index: number, message: T) {
    this.#early.set(index, message);
    while (this.#early.has(this.#next)) {
      const ready = this.#early.get(this.#next) as T;
      this.#early.delete(this.#next);
      this.#next += 1;
      this.onmessage(ready);
    }
  }

  /** Stops delivery to this page; the host may still send, and the messages are dropped. */
  close() {
    channels.delete(this.id);
  }

  toJSON(): string {
    return `__CHANNEL__:${this.id}`;
  }
}

export interface InvokeOptions {
  /** Sent as the body as it is (file bytes never travel as JSON). */
  rawBody?: Uint8Array;
  headers?: Record<string, string>;
}

/** A call of a host command: its JSON answer, or an ArrayBuffer when it answers raw bytes; rejects with `HostError`. */
export type Invoke = (command: string, args?: Record<string, unknown>, options?: InvokeOptions) => Promise<unknown>;

/** What the desktop adapter needs of the channel: commands, and events that deliver their payload. */
export interface HostBridge {
  invoke: Invoke;
  /** Resolves with the function that stops listening, once the host has registered the listener. */
  listen(event: string, handler: (payload: unknown) => void): Promise<() => void>;
}

async function errorText(response: Response): Promise<string> {
  try {
    return await response.text();
  } catch {
    return `The host answered with status ${response.status}`;
  }
}

export const invoke: Invoke = async (name, args = {}, options = {}) => {
  const headers: Record<string, string> = { ...options.headers };
  let body: BodyInit;
  if (options.rawBody !== undefined) {
    headers['Content-Type'] = 'application/octet-stream';
    body = options.rawBody as BodyInit;
  } else {
    headers['Content-Type'] = 'application/json';
    body = JSON.stringify(args);
  }
  let response: Response;
  try {
    response = await fetch(IPC_URL + encodeURIComponent(name), { method: 'POST', headers, body });
  } catch (error) {
    throw new HostError(error instanceof Error ? error.message : String(error));
  }
  if (!response.ok) throw new HostError(await errorText(response));
  const type = response.headers.get('Content-Type') ?? '';
  if (type.startsWith('application/json')) return (await response.json()) as unknown;
  return await response.arrayBuffer();
};

/** Listens to a native event; resolves with the function that stops listening. */
export async function listen<T = unknown>(event: string, handler: EventHandler<T>): Promise<() => Promise<void>> {
  receiver();
  const handlerId = nextId++;
  callbacks.set(handlerId, handler as Callback);
  let eventId: number;
  try {
    eventId = (await invoke('plugin:event|listen', { event, handler: handlerId })) as number;
  } catch (error) {
    callbacks.delete(handlerId);
    throw error;
  }
  return async () => {
    callbacks.delete(handlerId);
    await invoke('plugin:event|unlisten', { event, eventId });
  };
}

/** The channel as the desktop adapter uses it; stopping a listener is best effort. */
export const hostBridge: HostBridge = {
  invoke,
  async listen(event, handler) {
    const unlisten = await listen(event, (delivered) => handler(delivered.payload));
    return () => void unlisten().catch(() => {});
  },
};
