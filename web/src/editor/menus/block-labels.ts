// Short texts built from blocks: the drag label beside the pointer and the title of "Turn into page".

const DRAG_LABEL_LENGTH = 48;
const PAGE_TITLE_LENGTH = 60;

/** The first block's text (trimmed, its first 48 characters) or "Empty block", and " +n" for further blocks. */
export function dragLabel(firstBlockText: string, blockCount: number): string {
  const text = [...firstBlockText.trim()].slice(0, DRAG_LABEL_LENGTH).join('');
  const head = text === '' ? 'Empty block' : text;
  return blockCount > 1 ? `${head} +${blockCount - 1}` : head;
}

/** The selected text as a page title: white space collapsed, cut to 60 characters with "…". */
export function pageTitleFromText(text: string): string {
  const collapsed = text.replace(/\s+/g, ' ').trim();
  const chars = [...collapsed];
  return chars.length > PAGE_TITLE_LENGTH ? chars.slice(0, PAGE_TITLE_LENGTH).join('') + '…' : collapsed;
}
