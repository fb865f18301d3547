// The keys of one workspace for one account, as sealed documents and files ask for them. Any storage failure
// answers null: the content stays locked rather than the page failing.
import type { DeviceKeyStore } from './device-key-store';
import type { E2eeChannel } from './e2ee-channel';

export type KeyringEvent = 'locked' | 'updated';

export class WorkspaceKeyring {
  constructor(
    private readonly store: DeviceKeyStore,
    private readonly channel: E2eeChannel,
    readonly accountId: string,
    readonly workspaceId: string,
  ) {}

  /** The newest epoch held, with its key. */
  async current(): Promise<{ epoch: number; key: CryptoKey } | null> {
    try {
      const epochs = await this.store.workspaceEpochs(this.accountId, this.workspaceId);
      for (const epoch of epochs.reverse()) {
        const key = await this.store.getWorkspaceKey(this.accountId, this.workspaceId, epoch);
        if (key) return { epoch, key };
      }
      return null;
    } catch {
      return null;
    }
  }

  async forEpoch(epoch: number): Promise<CryptoKey | null> {
    try {
      return await this.store.getWorkspaceKey(this.accountId, this.workspaceId, epoch);
    } catch {
      return null;
    }
  }

  subscribe(listener: (event: KeyringEvent) => void): () => void {
    return this.channel.subscribe((message) => {
      if (message.accountId !== this.accountId) return;
      if (message.type === 'locked') listener('locked');
      else if (message.type === 'unlocked' || message.workspaceId === this.workspaceId) listener('updated');
    });
  }
}
