// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { HostError } from './host-error';
import { loadNativePlatform, resetNativePlatformForTests } from './load';
import { DOWNLOAD_URL_LIFETIME_MS, downloadFile, saveFile } from './save-file';

describe('saveFile', () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it('hands the name and blob to the host when there is one, and makes no download', async () => {
    const received: Array<[string, Blob]> = [];
    const blob = new Blob(['key sheet'], { type: 'text/plain' });
    const click = vi.spyOn(HTMLAnchorElement.prototype, 'click');
    await saveFile(blob, 'norvane-recovery-key.txt', {
      saveFile: async (name, b) => {
        received.push([name, b]);
      },
    });
    expect(received).toEqual([['norvane-recovery-key.txt', blob]]);
    expect(click).not.toHaveBeenCalled();
  });

  it('passes a host failure on unchanged', async () => {
    const refusal = new HostError('The chosen place is not a local file');
    await expect(saveFile(new Blob(['x']), 'x', { saveFile: () => Promise.reject(refusal) })).rejects.toBe(refusal);
  });

  it('without a host clicks a hidden download link, removes it, and frees the URL a minute later', async () => {
    const create = vi.spyOn(URL, 'createObjectURL').mockReturnValue('blob:norvane/1');
    const revoke = vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => {});
    const clicked: Array<{ href: string; download: string; attached: boolean; hidden: boolean }> = [];
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      clicked.push({
        href: this.href,
        download: this.download,
        attached: this.isConnected,
        hidden: this.style.display === 'none',
      });
    });
    const blob = new Blob(['zip bytes']);
    await saveFile(blob, 'export.zip');

    expect(create).toHaveBeenCalledWith(blob);
    expect(clicked).toEqual([{ href: 'blob:norvane/1', download: 'export.zip', attached: true, hidden: true }]);
    expect(document.querySelectorAll('a').length).toBe(0);
    vi.advanceTimersByTime(DOWNLOAD_URL_LIFETIME_MS - 1);
    expect(revoke).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(revoke).toHaveBeenCalledWith('blob:norvane/1');
  });

  it('gives a download the name as it is, leaving the browser to clean it', () => {
    vi.spyOn(URL, 'createObjectURL').mockReturnValue('blob:norvane/2');
    vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => {});
    const names: string[] = [];
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      names.push(this.download);
    });
    downloadFile(new Blob(['x']), '../<img src=x onerror=alert(1)>.txt');
    expect(names).toEqual(['../<img src=x onerror=alert(1)>.txt']);
    expect(document.body.innerHTML).toBe('');
  });
});

describe('saveFile with the loaded platform', () => {
  afterEach(() => {
    resetNativePlatformForTests();
    vi.restoreAllMocks();
  });

  it('goes to the host once the desktop platform is loaded, and to a download before', async () => {
    const calls: Array<{ command: string; headers?: Record<string, string>; length?: number }> = [];
    const click = vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(() => {});
    vi.spyOn(URL, 'createObjectURL').mockReturnValue('blob:norvane/3');
    vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => {});

    await saveFile(new Blob(['a']), 'before.txt');
    expect(click).toHaveBeenCalledTimes(1);

    await loadNativePlatform({
      isNativeHost: () => true,
      bridge: async () => ({
        invoke: async (command, _args, options) => {
          calls.push({ command, headers: options?.headers, length: options?.rawBody?.byteLength });
          return command === 'save_file' ? false : null;
        },
        listen: async () => () => {},
      }),
    });
    await expect(saveFile(new Blob(['abc']), 'report 1.md')).resolves.toBeUndefined();
    expect(click).toHaveBeenCalledTimes(1);
    expect(calls.filter((c) => c.command === 'save_file')).toEqual([
      { command: 'save_file', headers: { 'x-file-name': 'report%201.md' }, length: 3 },
    ]);
  });
});
