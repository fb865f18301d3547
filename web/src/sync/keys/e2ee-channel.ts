// The broadcast channel "norvane-e2ee": every tab hears of unlocks, locks and new workspace keys and re-reads the
// device key store. A message posted here also reaches this tab's own listeners, since a browser channel never
// delivers to its sender.

export const E2EE_CHANNEL_NAME = 'norvane-e2ee';

export type E2eeMessage =
  | { type: 'unlocked'; accountId: string }
  | { type: 'locked'; accountId: string }
  | { type: 'keys-updated'; accountId: string; workspaceId: string };

export type E2eeListener = (message: E2eeMessage) => void;

/** The message in `data`, or null for anything else (another tab of another version, a stray post). */
export function readE2eeMessage(data: unknown): E2eeMessage | null {
  const m = data as Record<string, unknown> | null;
  if (typeof m !== 'object' || m === null || typeof m.accountId !== 'string') return null;
  if (m.type === 'unlocked' || m.type === 'locked') return { type: m.type, accountId: m.accountId };
  if (m.type === 'keys-updated' && typeof m.workspaceId === 'string') return { type: 'keys-updated', accountId: m.accountId, workspaceId: m.workspaceId };
  return null;
}

export class E2eeChannel {
  private readonly listeners = new Set<E2eeListener>();
  private readonly channel: BroadcastChannel | null;

  constructor(name = E2EE_CHANNEL_NAME) {
    this.channel = typeof BroadcastChannel === 'undefined' ? null : new BroadcastChannel(name);
    if (this.channel) this.channel.onmessage = (event) => this.deliver(event.data);
  }

  post(message: E2eeMessage): void {
    const checked = readE2eeMessage(message);
    if (!checked) return;
    this.channel?.postMessage(checked);
    this.deliver(checked);
  }

  subscribe(listener: E2eeListener): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  close(): void {
    this.listeners.clear();
    this.channel?.close();
  }

  private deliver(data: unknown): void {
    const message = readE2eeMessage(data);
    if (!message) return;
    for (const listener of [...this.listeners]) {
      try {
        listener(message);
      } catch {
        // one listener's failure does not keep the others from hearing
      }
    }
  }
}

let shared: E2eeChannel | null = null;

export function e2eeChannel(): E2eeChannel {
  shared ??= new E2eeChannel();
  return shared;
}
