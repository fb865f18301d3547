import { describe, expect, it } from 'vitest';
import { estimateNoteHeight, measureText } from './measure';
import { summarize } from './summary';

describe('sizes before the view has measured', () => {
  const paragraphs = (n: number) => Array.from({ length: n }, (_, i) => `Paragraph ${i}`).join('\n\n');
  it.each([
    ['an empty note', '', 360, 258],
    ['a short note', 'Hello', 360, 258],
    // 20 paragraphs of one line: 20 × (25.6 + 2) × 1.15 + 66.
    ['twenty paragraphs', paragraphs(20), 360, 701],
    ['lines of one paragraph joined', 'one\ntwo\nthree', 360, 258],
    // A fence of 10 code lines: 32 + 10 × 22.4 + 2.
    ['a code fence', '```\n' + 'x\n'.repeat(10) + '```', 360, 363],
    // Ten headings of level 1: 37.5 + 2 each, with 32 above all but the first.
    ['headings with their margins', Array.from({ length: 10 }, () => '# Title').join('\n'), 360, 852],
    // 200 characters wrap at 26 per line of a 360 wide note: 8 lines.
    ['a long paragraph', 'x'.repeat(200), 360, 304],
    ['emphasis and links not counted', '**' + 'x'.repeat(20) + '** [' + 'y'.repeat(5) + '](https://example.org/' + 'z'.repeat(200) + ')', 360, 258],
    ['list items, a block each', Array.from({ length: 12 }, (_, i) => `${'  '.repeat(i % 3)}- item`).join('\n'), 360, 447],
    ['a table separator adds nothing', '| a |\n| --- |\n| b |', 360, 258],
  ])('estimates %s', (_name, markdown, width, height) => {
    expect(estimateNoteHeight(markdown, width)).toBe(height);
  });

  it.each([
    ['Hello', 18, 24, { w: 53, h: 24 }],
    ['a', 18, 24, { w: 24, h: 24 }],
    ['ab\nabcdefghij', 44, 24, { w: 256, h: 115 }],
  ])('measures the text %j at %s px', (text, size, min, box) => {
    expect(measureText(text, size, min)).toEqual(box);
  });
});

describe('the summary sentence', () => {
  it.each([
    [{ created: [], newFrames: 0, changed: 0, deleted: 0, embedded: false }, 'Nothing changed.'],
    [{ created: ['pen', 'note', 'note', 'frame', 'connector'], newFrames: 0, changed: 0, deleted: 0, embedded: false }, 'Added 2 notes, 1 connector, 1 stroke, 1 frame.'],
    [{ created: [], newFrames: 2, changed: 0, deleted: 0, embedded: false }, 'Added 2 frames.'],
    [{ created: ['text'], newFrames: 2, changed: 3, deleted: 0, embedded: false }, 'Added 1 text in 2 new frames; changed 3 elements.'],
    [{ created: [], newFrames: 0, changed: 0, deleted: 2, embedded: true }, 'Deleted 2 elements; showed a frame in the page.'],
  ] as const)('words %j', (counts, sentence) => {
    expect(summarize(counts)).toBe(sentence);
  });
});
