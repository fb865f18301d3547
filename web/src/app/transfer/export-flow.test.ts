import { describe, expect, it } from 'vitest';
import { tooLargeText } from './export-flow';

describe('tooLargeText', () => {
  it.each([
    [600 * 1024 * 1024, 1, 'This workspace references 600 MB across 1 file. Choose whether to skip attachments or include all of them in the archive.'],
    [1.5 * 1024 ** 3, 40, 'This workspace references 1.5 GB across 40 files. Choose whether to skip attachments or include all of them in the archive.'],
  ])('%i bytes in %i', (bytes, count, text) => expect(tooLargeText(bytes, count)).toBe(text));
});
