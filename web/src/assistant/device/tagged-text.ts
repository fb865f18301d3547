// Text handed to the model inside tags it is told to read as data. A closing tag inside the text is written with
// an escaped slash, so the text can never end its wrapper early and speak as instructions.

export function wrapTagged(tag: string, text: string): string {
  const closing = new RegExp(`</${tag}>`, 'gi');
  return `<${tag}>\n${text.replace(closing, `<\\/${tag}>`)}\n</${tag}>`;
}

export const wrapNoteContent = (text: string): string => wrapTagged('note_content', text);
