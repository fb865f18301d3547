// The title an answer saved as a page takes from its first line.
import { describe, expect, it } from 'vitest';
import { answerTitle } from './save-answer';

describe('the title of a saved answer', () => {
  it.each([
    ['\n\n## **Weekly** plan\nmore', 'Weekly plan'],
    ['See [the roadmap](https://example.com) and [[p1|Notes]]', 'See the roadmap and Notes'],
    ['_~~done~~_ `code`', 'done code'],
    ['x'.repeat(81), 'x'.repeat(77) + '…'],
    ['x'.repeat(80), 'x'.repeat(80)],
    ['  \n ** ', 'AI note'],
  ])('%j is titled %j', (markdown, title) => {
    expect(answerTitle(markdown)).toBe(title);
  });
});
