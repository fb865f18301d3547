import { describe, expect, it } from 'vitest';
import type { Invoke } from './bridge';
import { HostError } from './host-error';
import { fileNameHeader, saveThroughDialog } from './save-dialog';

type Call = { command: string; args: unknown; rawBody?: Uint8Array; headers?: Record<string, string> };

function recordingInvoke(answer: () => Promise<unknown>): { invoke: Invoke; calls: Call[] } {
  const calls: Call[] = [];
  const invoke: Invoke = (command, args, options) => {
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

describe('saveThroughDialog', () => {
  it('sends the bytes as the raw body with the encoded name and no JSON arguments', async () => {
    const { invoke, calls } = recordingInvoke(async () => true);
    const bytes = new Uint8Array([0, 1, 2, 255, 10]);
    await saveThroughDialog(invoke, 'notes/a b.md', new Blob([bytes]));
    expect(calls).toHaveLength(1);
    expect(calls[0].command).toBe('save_file');
    expect(calls[0].args).toBeUndefined();
    expect(Array.from(calls[0].rawBody ?? [])).toEqual([0, 1, 2, 255, 10]);
    expect(calls[0].headers).toEqual({ 'x-file-name': 'notes%2Fa%20b.md' });
  });

  it.each([true, false])('resolves with nothing when the host answers %s', async (answer) => {
    const { invoke } = recordingInvoke(async () => answer);
    await expect(saveThroughDialog(invoke, 'x', new Blob(['x']))).resolves.toBeUndefined();
  });

  it('passes the host error on unchanged', async () => {
    const refusal = new HostError('Permission denied');
    const { invoke } = recordingInvoke(() => Promise.reject(refusal));
    await expect(saveThroughDialog(invoke, 'x', new Blob(['x']))).rejects.toBe(refusal);
  });

  it('sends an empty file as an empty body', async () => {
    const { invoke, calls } = recordingInvoke(async () => true);
    await saveThroughDialog(invoke, 'empty.txt', new Blob([]));
    expect(calls[0].rawBody?.byteLength).toBe(0);
  });
});
