import { describe, expect, it, vi } from 'vitest';
import type { UpdateProgress, Updates } from '../platform/native-platform';
import { INSTALL_FLUSH_MS, progressText, runInstall, type InstallFlow } from './install-flow';

function flowWith(options: { mirror?: () => Promise<boolean>; install?: Updates['install'] } = {}) {
  const order: string[] = [];
  const shown: string[] = [];
  const flow: InstallFlow = {
    version: '0.14.0',
    updates: { check: vi.fn(), install: vi.fn(options.install ?? (async () => {})) },
    flushMirror: vi.fn(async (ms: number) => {
      order.push(`mirror ${ms}`);
      return (await options.mirror?.()) ?? true;
    }),
    targets: {
      sealedWriters: () => [{ flush: async () => order.push('sealed') }],
      docManagers: () => [{ flush: async () => order.push('documents') }],
    },
    toasts: {
      loading: (text) => shown.push(text),
      failed: (title, description) => shown.push(`${title}: ${description}`),
    },
  };
  return { flow, order, shown };
}

describe('the install flow', () => {
  it('flushes as a close does, then installs with a progress line', async () => {
    const { flow, order, shown } = flowWith({
      install: async (onProgress) => {
        order.push('install');
        onProgress({ downloaded: 512, total: 1024 });
      },
    });
    await runInstall(flow, { current: false });
    expect(order).toEqual(['sealed', 'documents', `mirror ${INSTALL_FLUSH_MS}`, 'install']);
    expect(shown).toEqual(['Preparing Norvane 0.14.0...', 'Downloading Norvane 0.14.0... 50%']);
  });

  it.each([
    ['answers false', async () => false],
    ['throws', async () => Promise.reject(new Error('gone'))],
  ])('never installs when the mirror flush %s', async (_what, mirror) => {
    const { flow, shown } = flowWith({ mirror });
    const busy = { current: false };
    await runInstall(flow, busy);
    expect(flow.updates.install).not.toHaveBeenCalled();
    expect(shown.at(-1)).toBe("Not updated: Your notes aren't saved to the app's storage yet. Try again in a moment.");
    expect(busy.current).toBe(false);
  });

  it.each([
    ['a text', 'The signature verification failed', 'The signature verification failed'],
    ['an error', new Error('Download request failed with status: 404 Not Found'), 'Download request failed with status: 404 Not Found'],
    ['nothing useful', '', 'Something went wrong.'],
  ])('shows a failed install from %s and allows another try', async (_what, thrown, text) => {
    const { flow, shown } = flowWith({ install: async () => Promise.reject(thrown) });
    const busy = { current: false };
    await runInstall(flow, busy);
    expect(shown.at(-1)).toBe(`Update failed: ${text}`);
    expect(busy.current).toBe(false);
  });

  it('does nothing while an install is under way', async () => {
    const { flow } = flowWith();
    await runInstall(flow, { current: true });
    expect(flow.flushMirror).not.toHaveBeenCalled();
  });

  it.each<[UpdateProgress, string]>([
    [{ downloaded: 10, total: null }, 'Downloading Norvane 0.14.0...'],
    [{ downloaded: 10, total: 0 }, 'Downloading Norvane 0.14.0...'],
    [{ downloaded: 1, total: 3 }, 'Downloading Norvane 0.14.0... 33%'],
    [{ downloaded: 2, total: 3 }, 'Downloading Norvane 0.14.0... 67%'],
    [{ downloaded: 3000, total: 1024 }, 'Downloading Norvane 0.14.0... 100%'],
  ])('writes progress %j as "%s"', (progress, text) => {
    expect(progressText('0.14.0', progress)).toBe(text);
  });
});
