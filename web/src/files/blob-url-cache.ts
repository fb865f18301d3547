// Object URLs shared by everything on the page that shows the same file, and revoked shortly after the last user
// lets go, so a quick unmount and remount (a list re-rendering) keeps its URL. The URLs are only ever used as
// media sources and download targets, never as a link or a location.

export const RELEASE_DELAY_MS = 250;

interface Entry {
  refs: number;
  url: string | null;
  timer: ReturnType<typeof setTimeout> | null;
  failed: boolean;
  promise: Promise<string | null>;
}

export interface UrlCachePorts {
  createUrl(blob: Blob): string;
  revokeUrl(url: string): void;
  setTimer(run: () => void, ms: number): ReturnType<typeof setTimeout>;
  clearTimer(timer: ReturnType<typeof setTimeout>): void;
}

const browserPorts: UrlCachePorts = {
  createUrl: (blob) => URL.createObjectURL(blob),
  revokeUrl: (url) => URL.revokeObjectURL(url),
  setTimer: (run, ms) => setTimeout(run, ms),
  clearTimer: (timer) => clearTimeout(timer),
};

export class BlobUrlCache {
  private readonly entries = new Map<string, Entry>();

  constructor(private readonly ports: UrlCachePorts = browserPorts) {}

  get size(): number {
    return this.entries.size;
  }

  acquire(key: string, loader: () => Promise<Blob | null>): Promise<string | null> {
    let entry = this.entries.get(key);
    if (entry && entry.failed && entry.refs === 0) {
      this.drop(key, entry);
      entry = undefined;
    }
    if (!entry) entry = this.start(key, loader);
    if (entry.timer) {
      this.ports.clearTimer(entry.timer);
      entry.timer = null;
    }
    entry.refs += 1;
    return entry.promise;
  }

  release(key: string): void {
    const entry = this.entries.get(key);
    if (!entry) return;
    entry.refs = Math.max(0, entry.refs - 1);
    if (entry.refs > 0 || entry.timer) return;
    entry.timer = this.ports.setTimer(() => {
      entry.timer = null;
      if (entry.refs === 0 && this.entries.get(key) === entry) this.drop(key, entry);
    }, RELEASE_DELAY_MS);
  }

  /** Drops every entry under the prefix, used or not (opened sealed files when the keys lock). */
  dropPrefix(prefix: string): number {
    let dropped = 0;
    for (const [key, entry] of [...this.entries]) {
      if (!key.startsWith(prefix)) continue;
      this.drop(key, entry);
      dropped += 1;
    }
    return dropped;
  }

  private start(key: string, loader: () => Promise<Blob | null>): Entry {
    const entry: Entry = { refs: 0, url: null, timer: null, failed: false, promise: Promise.resolve(null) };
    this.entries.set(key, entry);
    entry.promise = loader().then(
      (blob) => {
        if (!blob) {
          entry.failed = true;
          return null;
        }
        const url = this.ports.createUrl(blob);
        // Replaced or dropped while loading: nobody may hold this URL.
        if (this.entries.get(key) !== entry) {
          this.ports.revokeUrl(url);
          return null;
        }
        entry.url = url;
        return url;
      },
      (error: unknown) => {
        entry.failed = true;
        throw error;
      },
    );
    return entry;
  }

  private drop(key: string, entry: Entry): void {
    if (entry.timer) this.ports.clearTimer(entry.timer);
    entry.timer = null;
    this.entries.delete(key);
    if (entry.url) this.ports.revokeUrl(entry.url);
    entry.url = null;
  }
}

/** The page's one cache. */
export const blobUrls = new BlobUrlCache();
