// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { createDocManager } from './doc-manager';
import { ChannelHub } from './testing/fake-channel';
import { FakeStore } from './testing/fake-store';

function setVisibility(state: 'hidden' | 'visible') {
  Object.defineProperty(document, 'visibilityState', { value: state, configurable: true });
  document.dispatchEvent(new Event('visibilitychange'));
}

afterEach(() => {
  setVisibility('visible');
  vi.useRealTimers();
});

describe('the default page lifecycle', () => {
  it.each([
    ['the page turns hidden', () => setVisibility('hidden')],
    ['the page is hidden away (pagehide)', () => window.dispatchEvent(new Event('pagehide'))],
  ])('writes queued edits at once when %s', async (_, hide) => {
    vi.useFakeTimers();
    const store = new FakeStore();
    const docs = createDocManager({ store, workspaceId: 'w1', createChannel: new ChannelHub().create });
    const { doc } = await docs.openPage('p1');
    doc.transact(() => doc.getText('t').insert(0, 'bye'), 'local');
    expect(store.appends).toHaveLength(0);
    hide();
    await vi.advanceTimersByTimeAsync(0);
    expect(store.appends).toHaveLength(1);
    docs.destroy();
  });

});
