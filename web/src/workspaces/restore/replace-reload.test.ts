import { afterEach, describe, expect, it, vi } from 'vitest';
import { createDocManager, holdsWorkspace, type DocManager } from '../../documents/doc-manager';
import { FakeStore } from '../../documents/testing/fake-store';
import { flushBeforeReplace, followReplaces, reloadAfterReplace, type ReloadTarget } from './replace-reload';

const managers: DocManager[] = [];
// vi.waitFor would move fake timers on, and so the write delay this file holds back: wait on the real clock instead.
const realSetTimeout = globalThis.setTimeout;
async function until(check: () => boolean): Promise<void> {
  for (let tries = 0; tries < 200 && !check(); tries++) await new Promise((resolve) => realSetTimeout(resolve, 10));
}
const stops: (() => void)[] = [];

function target(shown: string | null) {
  const events: string[] = [];
  const value: ReloadTarget = {
    reload: () => events.push('reload'),
    shownWorkspaceId: () => shown,
    markRestored: () => events.push('restored'),
  };
  return { value, events };
}

async function holding(workspaceId: string) {
  const store = new FakeStore();
  const docs = createDocManager({ store, workspaceId, createChannel: () => null, lifecycle: false });
  managers.push(docs);
  const { doc } = await docs.openIndex();
  return { store, doc };
}

afterEach(() => {
  vi.useRealTimers();
  stops.splice(0).forEach((stop) => stop());
  managers.splice(0).forEach((m) => m.destroy());
});

describe('reloading after a replace', () => {
  it('drops this tab\'s documents unwritten, marks the notice and reloads', async () => {
    const { store, doc } = await holding('w1');
    doc.getText('t').insert(0, 'old edit');
    const here = target('w1');
    reloadAfterReplace('w1', here.value);
    await vi.waitFor(() => expect(here.events).toEqual(['restored', 'reload']));
    expect(holdsWorkspace('w1')).toBe(false);
    expect(store.docs.size).toBe(0);
  });

  function sendReplaced(workspaceId: string, t = 'replaced') {
    // Sent as the restoring tab sends it; through this tab's own call, its documents would go before delivery.
    const sender = new BroadcastChannel('quillbranch:restore');
    sender.postMessage({ t, workspaceId });
    sender.close();
  }

  it('has another tab write its pending edits at once when a replace is about to start', async () => {
    // Only the write delay is held back: the channel still delivers.
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const { store, doc } = await holding('w1');
    const follower = target(null);
    stops.push(followReplaces(follower.value));
    doc.getText('t').insert(0, 'pending edit');
    sendReplaced('w1', 'replacing');
    await until(() => store.docs.has('ws:w1:index'));
    expect([store.docs.has('ws:w1:index'), follower.events, holdsWorkspace('w1')]).toEqual([true, [], true]);
  });

  it('writes this tab\'s own pending edits before a replace', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const { store, doc } = await holding('w1');
    doc.getText('t').insert(0, 'pending edit');
    await flushBeforeReplace('w1');
    expect(store.docs.has('ws:w1:index')).toBe(true);
  });

  it('reloads another tab that holds the workspace\'s documents, dropping them unwritten', async () => {
    const { store, doc } = await holding('w1');
    const follower = target(null);
    stops.push(followReplaces(follower.value));
    sendReplaced('w1');
    await vi.waitFor(() => expect(follower.events).toEqual(['reload']));
    doc.getText('t').insert(0, 'old edit');
    expect([holdsWorkspace('w1'), store.docs.size]).toEqual([false, 0]);
  });

  it('reloads another tab that shows the workspace, and leaves a tab on another workspace alone', async () => {
    const shower = target('w1');
    const elsewhere = target('w2');
    for (const t of [elsewhere, shower]) stops.push(followReplaces(t.value));
    sendReplaced('w1');
    await vi.waitFor(() => expect(shower.events).toEqual(['reload']));
    expect(elsewhere.events).toEqual([]);
  });
});
