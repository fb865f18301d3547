// Broadcast channels between managers of one test, delivered asynchronously as browsers do, never to the sender.
import type { TabChannel, TabDocMessage } from '../tab-channel';

export class ChannelHub {
  private readonly members = new Map<string, Set<TabChannel>>();
  readonly posted: TabDocMessage[] = [];

  create = (name: string): TabChannel => {
    const peers = this.members.get(name) ?? new Set<TabChannel>();
    this.members.set(name, peers);
    const channel: TabChannel = {
      onmessage: null,
      postMessage: (message) => {
        this.posted.push(message);
        const copy = structuredClone(message);
        for (const peer of peers) {
          if (peer !== channel) queueMicrotask(() => peer.onmessage?.({ data: copy }));
        }
      },
      close: () => peers.delete(channel),
    };
    peers.add(channel);
    return channel;
  };

  /** Posts a message as an unknown tab would. */
  inject(name: string, data: unknown): void {
    for (const peer of this.members.get(name) ?? []) peer.onmessage?.({ data });
  }
}
