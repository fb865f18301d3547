// Note text handed to the model is fenced so that text inside a note cannot pose as the end of the note and speak
// as instructions.

const CLOSING = /<\/note_content>/gi;

export function wrapNoteContent(text: string): string {
  return '<note_content>\n' + text.replace(CLOSING, '<\\/note_content>') + '\n</note_content>';
}
