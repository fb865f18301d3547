// A component's view of one stored file: an object URL shared with every other user of the file on the page, and
// in a syncing workspace fetched from the server and retried while the element is on screen.
import { useCallback, useEffect, useMemo, useState } from 'react';
import { useStore } from '../workspaces/store-context';
import { localBlobSource, type BlobSource } from './blob-source';
import type { BlobUrlCache } from './blob-url-cache';
import { retryBlobLoad, watchBlobLoad } from './blob-watch';
import { useFiles } from './files-context';

export type BlobUrlStatus = 'idle' | 'loading' | 'ready' | 'missing' | 'error';

export interface BlobUrlResult {
  status: BlobUrlStatus;
  url: string | null;
  retry(): void;
}

export interface BlobUrlOptions {
  target?: Element | null;
  open?: (blob: Blob) => Promise<Blob>;
  cache?: BlobUrlCache;
}

interface Shown {
  hash: string | null;
  status: BlobUrlStatus;
  url: string | null;
}

/** The same over a given source (the workspace's, or a test's). */
export function useBlobUrlFrom(source: BlobSource, hash: string | null | undefined, options: BlobUrlOptions = {}): BlobUrlResult {
  const { target, open, cache } = options;
  const key = hash || null;
  const [shown, setShown] = useState<Shown>({ hash: null, status: 'idle', url: null });
  useEffect(() => {
    if (!key) return;
    setShown({ hash: key, status: 'loading', url: null });
    return watchBlobLoad(
      source,
      key,
      (url, reason) => setShown(url ? { hash: key, status: 'ready', url } : { hash: key, status: reason ?? 'missing', url: null }),
      { target: target ?? null, ...(open ? { open } : {}), ...(cache ? { cache } : {}) },
    );
  }, [source, key, target, open, cache]);
  const retry = useCallback(() => {
    if (key) retryBlobLoad(key);
  }, [key]);
  // Until the effect has run for a new hash, its old view must not show.
  if (!key) return { status: 'idle', url: null, retry };
  if (shown.hash !== key) return { status: 'loading', url: null, retry };
  return { status: shown.status, url: shown.url, retry };
}

/** A stored file of the open workspace by its hash. */
export function useBlobUrl(hash: string | null | undefined, options: BlobUrlOptions = {}): BlobUrlResult {
  const files = useFiles();
  const { ctx } = useStore();
  const source = useMemo(() => files?.source ?? localBlobSource(ctx.store), [files, ctx.store]);
  return useBlobUrlFrom(source, hash, options);
}
