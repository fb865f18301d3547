// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { reactRootPerTest } from '../../testing/react-root';
import { act } from 'react';
import type { LocalStore } from '../../store/client/local-store';
import type { LinkEdge } from '../../store/protocol';
import { LINKS_RELOAD_DELAY_MS, useLinkGraph, type LinkState } from './use-graph-source';

const root = reactRootPerTest();

interface Pending {
  resolve(value: { edges: LinkEdge[]; seq: number }): void;
  reject(error: Error): void;
}

function fakeStore() {
  const calls: Pending[] = [];
  let seq = 1;
  let notify: (workspaceId: string, seq: number) => void = () => undefined;
  const store = {
    linkGraph: vi.fn(() => new Promise((resolve, reject) => calls.push({ resolve, reject }))),
    linksSeq: vi.fn(async () => seq),
  } as unknown as LocalStore;
  const handle = { onLinksChanged: (listener: typeof notify) => ((notify = listener), () => undefined) };
  return { store, handle, calls, setSeq: (value: number) => (seq = value), notify: (id: string) => notify(id, 0) };
}

const edge = (source: string, target: string): LinkEdge => ({ source, target, kind: 0, count: 1 });

function Probe({ source, out }: { source: ReturnType<typeof fakeStore>; out: { state?: LinkState } }) {
  out.state = useLinkGraph(source.store, source.handle, 'w1');
  return null;
}

describe('useLinkGraph', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('reloads 300 ms after the last notice of its workspace, never two loads at once', async () => {
    const source = fakeStore();
    const out: { state?: LinkState } = {};
    root.render(<Probe source={source} out={out} />);
    expect(source.calls).toHaveLength(1);
    await act(async () => source.calls[0].resolve({ edges: [edge('a', 'b')], seq: 1 }));
    expect(out.state).toEqual({ edges: [edge('a', 'b')], loaded: true });

    source.notify('other');
    source.notify('w1');
    await act(async () => vi.advanceTimersByTime(LINKS_RELOAD_DELAY_MS - 1));
    source.notify('w1');
    await act(async () => vi.advanceTimersByTime(LINKS_RELOAD_DELAY_MS - 1));
    expect(source.calls).toHaveLength(1);
    await act(async () => vi.advanceTimersByTime(1));
    expect(source.calls).toHaveLength(2);

    // A notice during a busy load runs one more load after it, not a second at the same time.
    source.notify('w1');
    source.notify('w1');
    await act(async () => vi.advanceTimersByTime(LINKS_RELOAD_DELAY_MS));
    expect(source.calls).toHaveLength(2);
    await act(async () => source.calls[1].resolve({ edges: [], seq: 2 }));
    expect(source.calls).toHaveLength(3);
  });

  it('keeps what it had when a load fails', async () => {
    const source = fakeStore();
    const out: { state?: LinkState } = {};
    root.render(<Probe source={source} out={out} />);
    await act(async () => source.calls[0].resolve({ edges: [edge('a', 'b')], seq: 1 }));
    source.notify('w1');
    await act(async () => vi.advanceTimersByTime(LINKS_RELOAD_DELAY_MS));
    await act(async () => source.calls[1].reject(new Error('store gone')));
    expect(out.state).toEqual({ edges: [edge('a', 'b')], loaded: true });
  });

  it('reloads on window focus only when the link sequence moved', async () => {
    const source = fakeStore();
    root.render(<Probe source={source} out={{}} />);
    await act(async () => source.calls[0].resolve({ edges: [], seq: 1 }));
    await act(async () => window.dispatchEvent(new Event('focus')));
    expect(source.calls).toHaveLength(1);
    source.setSeq(4);
    await act(async () => window.dispatchEvent(new Event('focus')));
    expect(source.calls).toHaveLength(2);
  });
});
