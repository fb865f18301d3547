// @vitest-environment happy-dom
import { act } from 'react';
import { describe, expect, it } from 'vitest';
import { reactRootPerTest } from '../testing/react-root';
import type { BlobSource } from './blob-source';
import { BlobUrlCache } from './blob-url-cache';
import { useBlobUrlFrom, type BlobUrlResult } from './use-blob-url';

const A = 'a'.repeat(64);
const B = 'b'.repeat(64);
const root = reactRootPerTest();

/** A source whose loads are answered by the test, in order. */
function answeredSource(retry: boolean) {
  const waiting: Array<{ hash: string; answer(blob: Blob | null): void; fail(): void }> = [];
  const source: BlobSource = {
    retry,
    load: (hash) => new Promise((resolve, reject) => waiting.push({ hash, answer: resolve, fail: () => reject(new Error('Blob download failed (502)')) })),
  };
  return { source, waiting };
}

function show(source: BlobSource, hash: string | null, cache: BlobUrlCache) {
  const seen: BlobUrlResult[] = [];
  function Probe({ h }: { h: string | null }) {
    seen.push(useBlobUrlFrom(source, h, { cache }));
    return null;
  }
  root.render(<Probe h={hash} />);
  return { seen, last: () => seen[seen.length - 1], rerender: (h: string | null) => root.render(<Probe h={h} />) };
}

const settle = () => act(async () => new Promise((resolve) => setTimeout(resolve, 0)));

describe('useBlobUrl', () => {
  it('is idle without a hash', () => {
    const { source, waiting } = answeredSource(false);
    const view = show(source, null, new BlobUrlCache());
    expect([view.last().status, view.last().url, waiting.length]).toEqual(['idle', null, 0]);
  });

  it('loads, then shows the URL; a new hash never shows the old URL', async () => {
    const { source, waiting } = answeredSource(true);
    const view = show(source, A, new BlobUrlCache());
    expect(view.last().status).toBe('loading');
    await act(async () => waiting[0].answer(new Blob(['a'])));
    await settle();
    expect(view.last().status).toBe('ready');
    expect(view.last().url).toMatch(/^blob:/);
    const before = view.seen.length;
    view.rerender(B);
    expect(view.seen.slice(before).map((r) => [r.status, r.url])).toEqual(view.seen.slice(before).map(() => ['loading', null]));
    expect(waiting.map((w) => w.hash)).toEqual([A, B]);
  });

  it.each([
    ['a local workspace, nothing there', false, 'answer', 'missing'],
    ['a syncing workspace, nothing anywhere', true, 'answer', 'missing'],
    ['a syncing workspace, a failed download', true, 'fail', 'error'],
  ] as const)('tells %s as "%s"', async (_name, retry, how, status) => {
    const { source, waiting } = answeredSource(retry);
    const view = show(source, A, new BlobUrlCache());
    await act(async () => (how === 'fail' ? waiting[0].fail() : waiting[0].answer(null)));
    await settle();
    expect(view.last()).toMatchObject({ status, url: null });
  });

  it('loads again at once on retry in a syncing workspace', async () => {
    const { source, waiting } = answeredSource(true);
    const view = show(source, A, new BlobUrlCache());
    await act(async () => waiting[0].answer(null));
    await settle();
    expect(view.last().status).toBe('missing');
    act(() => view.last().retry());
    await settle();
    expect(waiting).toHaveLength(2);
    await act(async () => waiting[1].answer(new Blob(['a'])));
    await settle();
    expect(view.last().status).toBe('ready');
  });
});
