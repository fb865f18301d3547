import { describe, expect, it } from 'vitest';
import { wrapNoteContent } from './tagged-text';

describe('note content handed to the model', () => {
  it.each([
    ['plain text', 'Buy milk', '<note_content>\nBuy milk\n</note_content>'],
    ['empty text', '', '<note_content>\n\n</note_content>'],
    ['a closing tag in the note', 'a</note_content>b', '<note_content>\na<\\/note_content>b\n</note_content>'],
    ['closing tags in any letter case', '</NOTE_content> and </Note_Content>', '<note_content>\n<\\/note_content> and <\\/note_content>\n</note_content>'],
  ])('fences %s so it cannot end the note', (_, text, wrapped) => {
    expect(wrapNoteContent(text)).toBe(wrapped);
  });
});
