// The one WebSocket a workspace's documents share: the provider's socket with this program's rules around it. It
// never connects by itself (the connection decides when), refuses to send a frame over the size limit and names
// the document it belonged to instead, and reports a disconnect it was asked for as a close at once.
import { HocuspocusProviderWebsocket } from '@hocuspocus/provider';
import { frameDocName, frameSyncStep } from './frame-name';

/** The largest frame sent; the server accepts twice as much, so a frame at the limit always arrives. */
export const MAX_FRAME_BYTES = 8_388_608;

export interface SyncSocketOptions {
  url: string;
  onOversize(name: string): void;
  /** A WebSocket class where the global one is missing or must not be used (Node tests). */
  WebSocketPolyfill?: unknown;
}

/** An address with ws or wss is kept; a path is completed from the page's host and scheme. */
export function resolveSocketUrl(url: string, page: { protocol: string; host: string } | null = globalThis.location ?? null): string {
  if (/^wss?:\/\//i.test(url)) return url;
  if (!page || !page.host) throw new Error(`Cannot resolve ${url} without a page location`);
  const scheme = page.protocol === 'https:' ? 'wss:' : 'ws:';
  return scheme + '//' + page.host + (url.startsWith('/') ? url : '/' + url);
}

const SYNC_STEP_1 = 0;
const SYNC_UPDATE = 2;

export class SyncSocket extends HocuspocusProviderWebsocket {
  private readonly onOversize: (name: string) => void;
  /** Documents whose sync step 1 went out on the current connection. */
  private readonly started = new Set<string>();

  constructor(options: SyncSocketOptions) {
    super({
      url: options.url,
      autoConnect: false,
      delay: 1_000,
      minDelay: 1_000,
      maxDelay: 30_000,
      factor: 2,
      jitter: true,
      maxAttempts: 0,
      ...(options.WebSocketPolyfill ? { WebSocketPolyfill: options.WebSocketPolyfill } : {}),
    });
    this.onOversize = options.onOversize;
    this.on('status', ({ status }: { status: string }) => {
      if (status !== 'connected') this.started.clear();
    });
  }

  override send(message: unknown): void {
    const bytes = message instanceof Uint8Array ? message : message instanceof ArrayBuffer ? new Uint8Array(message) : null;
    if (bytes && bytes.byteLength > MAX_FRAME_BYTES) {
      this.onOversize(frameDocName(bytes));
      return;
    }
    const sync = bytes ? frameSyncStep(bytes) : null;
    if (sync?.step === SYNC_STEP_1 && this.webSocket?.readyState === 1) this.started.add(sync.name);
    // An update made before its document's sync step 1 on this connection is carried by that handshake, which also
    // resets the provider's count of unacknowledged changes: sending it as well would let its acknowledgement bring
    // the count to 0 before the handshake's own changes are stored, and clear a dirty mark too early.
    if (sync?.step === SYNC_UPDATE && (this.webSocket?.readyState !== 1 || !this.started.has(sync.name))) return;
    super.send(message);
  }

  /** Documents the server closed itself on this socket. */
  private readonly closedByServer = new Set<string>();

  /**
   * The server closed this document's connection: its provider must leave without a close message, which the server
   * would keep queued for the document and play on the next connection of the same name, closing it at once.
   */
  serverClosed(name: string): void {
    this.closedByServer.add(name);
  }

  override detach(provider: Parameters<HocuspocusProviderWebsocket['detach']>[0]): void {
    const name = provider.configuration.name;
    if (this.closedByServer.delete(name)) {
      this.configuration.providerMap.delete(name);
      return;
    }
    super.detach(provider);
  }

  override disconnect(): void {
    const open = this.webSocket !== null;
    super.disconnect();
    // The socket's own close event comes later, or never once its listeners are gone; the providers must know now.
    if (open) this.emit('close', { event: { code: 1000, reason: 'client disconnect' } });
  }
}
