// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  DOWNLOAD_URL_LIFETIME_MS,
  downloadFile,
  fileNameHeader,
  saveFile,
  saveFileThroughHost,
  type InvokeRaw,
} from './save-file';
import { loadNativePlatform, resetNativePlatformForTests } from './load';

type Call = { command: string; args: unknown; rawBody?: Uint8Array; headers?: Record<string, string> };

function recordingInvoke(answer: () => Promise<unknown>): { invoke: InvokeRaw; calls: Call[] } {
  const calls: Call[] = [];
  const invoke: InvokeRaw = (command, args, options) => {
    calls.push({ command, args, rawBody: options?.rawBody, headers: options?.headers });
    return answer();
  };
  return { invoke, calls };
}

describe('fileNameHeader', () => {
  it.each([
    ['report.md', 'report.md'],
    ['notes/2024/report.md', 'notes%2F2024%2Freport.md'],
    ['..\\secret.txt', '..%5Csecret.txt'],
    ['two words.txt', 'two%20words.txt'],
    ["keep -_.!~*'() as they are", "keep%20-_.!~*'()%20as%20they%20are"],
    ['café 日本.txt', 'caf%C3%A9%20%E6%97%A5%E6%9C%AC.txt'],
    ['𝄞.mid', '%F0%9D%84%9E.mid'],
    ['photo\u202Egnp.exe', 'photo%E2%80%AEgnp.exe'],
    ['a\u0000b\nc', 'a%00b%0Ac'],
    ['lone \uD800 half', 'lone%20%EF%BF%BD%20half'],
    ['trailing half \uDC00', 'trailing%20half%20%EF%BF%BD'],
  ])('encodes %j as %j', (name, header) => {
    expect(fileNameHeader(name)).toBe(header);
  });

  it('always gives visible ASCII, whatever the name holds', () => {
    const hostile = '../'.repeat(40) + '\u202E\u2066\u0000\u007f' + 'é'.repeat(100) + '\uD83D';
    expect(fileNameHeader(hostile)).toMatch(/^[\x21-\x7e]*$/);
  });
});

describe('saveFileThroughHost', () => {
  it('sends the bytes as the raw body with the encoded name and no JSON arguments', async () => {
    const { invoke, calls } = recordingInvoke(async () => true);
    const bytes = new Uint8Array([0, 1, 2, 255, 10]);
    await saveFileThroughHost(invoke, 'notes/a b.md', new Blob([bytes]));
    expect(calls).toHaveLength(1);
    expect(calls[0].command).toBe('save_file');
    expect(calls[0].args).toBeUndefined();
    expect(Array.from(calls[0].rawBody ?? [])).toEqual([0, 1, 2, 255, 10]);
    expect(calls[0].headers).toEqual({ 'x-file-name': 'notes%2Fa%20b.md' });
  });

  it.each([true, false])('resolves with nothing when the host answers %s', async (answer) => {
    const { invoke } = recordingInvoke(async () => answer);
    await expect(saveFileThroughHost(invoke, 'x', new Blob(['x']))).resolves.toBeUndefined();
  });

  it('rejects with the host error text itself', async () => {
    const { invoke } = recordingInvoke(() => Promise.reject('Permission denied'));
    await expect(saveFileThroughHost(invoke, 'x', new Blob(['x']))).rejects.toBe('Permission denied');
  });

  it('sends an empty file as an empty body', async () => {
    const { invoke, calls } = recordingInvoke(async () => true);
    await saveFileThroughHost(invoke, 'empty.txt', new Blob([]));
    expect(calls[0].rawBody?.byteLength).toBe(0);
  });
});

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
    const failing = { saveFile: () => Promise.reject('The chosen place is not a local file') };
    await expect(saveFile(new Blob(['x']), 'x', failing)).rejects.toBe('The chosen place is not a local file');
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
        channel: () => '__CHANNEL__:1',
      }),
    });
    await expect(saveFile(new Blob(['abc']), 'report 1.md')).resolves.toBeUndefined();
    expect(click).toHaveBeenCalledTimes(1);
    expect(calls.filter((c) => c.command === 'save_file')).toEqual([
      { command: 'save_file', headers: { 'x-file-name': 'report%201.md' }, length: 3 },
    ]);
  });
});
