import { describe, expect, it, vi } from 'vitest';
import { TransferError } from '../transfer-error';
import type { ExportReport, ExportResult } from './export-markdown';
import { quickExport } from './quick-export';

const report: ExportReport = { pages: 1, databases: 0, rows: 0, folders: 0, files: 0, totalFileBytes: 0, omittedFiles: [] };

function notices() {
  const log: string[] = [];
  return {
    log,
    notices: {
      running: (text: string) => (log.push(`running ${text}`), 7),
      success: (id: string | number, title: string, description?: string) => void log.push(`success ${id} ${title}${description ? ' | ' + description : ''}`),
      error: (id: string | number, title: string, description?: string) => void log.push(`error ${id} ${title}${description ? ' | ' + description : ''}`),
    },
  };
}

describe('quickExport', () => {
  it.each<[string, () => Promise<ExportResult>, string, boolean]>([
    ['a file is saved and summed up', async () => ({ kind: 'file', blob: new Blob(['x']), fileName: 'Plan.md', report }), 'success 7 Exported Plan.md', true],
    [
      'too many files point to the settings',
      async () => ({ kind: 'too-large', totalBytes: 6e8, totalCount: 2 }),
      'error 7 Export exceeds 500 MB of files | Open Settings → Import & export to export Markdown & CSV only or include all files.',
      false,
    ],
    ['a failure gives its text', async () => Promise.reject(new TransferError('locked', 'x')), 'error 7 Could not export: This is end-to-end encrypted. Unlock encrypted pages on this device to export it.', false],
  ])('%s', async (_, run, last, saved) => {
    const { log, notices: given } = notices();
    const save = vi.fn(async () => {});
    await quickExport({ run, notices: given, save });
    expect(log).toEqual(['running Exporting…', last]);
    expect(save).toHaveBeenCalledTimes(saved ? 1 : 0);
  });

  it('a failing save is a failure', async () => {
    const { log, notices: given } = notices();
    await quickExport({ run: async () => ({ kind: 'file', blob: new Blob([]), fileName: 'a.zip', report }), notices: given, save: async () => Promise.reject(new Error('disk full')) });
    expect(log.at(-1)).toBe('error 7 Could not export: disk full');
  });
});

