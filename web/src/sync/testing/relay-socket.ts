// A WebSocket for the provider that reaches the server through a seeded relay: every frame is held for a random
// time, frames of one document keep their order while frames of different documents overtake each other, and the
// test can cut the sockets at any moment. Nothing is delivered once a socket has closed.
import WebSocket from 'ws';
import { frameDocName } from '../frame-name';

type Listener = (event: unknown) => void;

export interface Relay {
  /** The class the provider constructs. */
  Socket: new (url: string) => unknown;
  /** Cuts every open socket of this relay. */
  dropAll(): void;
  setMaxDelay(ms: number): void;
}

export function createRelay(random: () => number, maxDelayMs = 15): Relay {
  const open = new Set<{ drop(): void }>();
  let maxDelay = maxDelayMs;

  class RelaySocket {
    binaryType = 'arraybuffer';
    readyState = 0;
    private readonly inner: WebSocket;
    private readonly listeners = new Map<string, Set<Listener>>();
    private readonly tails = new Map<string, number>();
    private closed = false;

    constructor(url: string) {
      this.inner = new WebSocket(url);
      this.inner.binaryType = 'arraybuffer';
      const handle = { drop: () => this.inner.terminate() };
      open.add(handle);
      this.inner.on('open', () => {
        this.readyState = 1;
        this.emit('open', {});
      });
      this.inner.on('message', (data: ArrayBuffer) => {
        const bytes = new Uint8Array(data);
        this.later(frameDocName(bytes) + '<', () => this.emit('message', { data: bytes.slice().buffer }));
      });
      this.inner.on('close', (code: number, reason: Buffer) => {
        open.delete(handle);
        if (this.closed) return;
        this.closed = true;
        this.readyState = 3;
        this.emit('close', { code, reason: reason.toString() });
      });
      this.inner.on('error', (error) => this.emit('error', error));
    }

    /** Runs `deliver` after a random delay, after everything earlier on the same lane. */
    private later(lane: string, deliver: () => void): void {
      const at = Math.max(Date.now(), this.tails.get(lane) ?? 0) + Math.floor(random() * maxDelay);
      this.tails.set(lane, at);
      setTimeout(() => {
        if (!this.closed) deliver();
      }, at - Date.now());
    }

    private emit(name: string, event: unknown): void {
      for (const listener of [...(this.listeners.get(name) ?? [])]) listener(event);
    }

    addEventListener(name: string, listener: Listener): void {
      const set = this.listeners.get(name) ?? new Set();
      this.listeners.set(name, set);
      set.add(listener);
    }

    removeEventListener(name: string, listener: Listener): void {
      this.listeners.get(name)?.delete(listener);
    }

    send(data: Uint8Array): void {
      const bytes = new Uint8Array(data);
      this.later(frameDocName(bytes) + '>', () => {
        if (this.inner.readyState === WebSocket.OPEN) this.inner.send(bytes);
      });
    }

    close(): void {
      this.readyState = 2;
      this.inner.close();
    }
  }

  return {
    Socket: RelaySocket,
    dropAll: () => [...open].forEach((socket) => socket.drop()),
    setMaxDelay: (ms) => (maxDelay = ms),
  };
}
