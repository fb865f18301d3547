// What the paste steps read from a clipboard, with the defaults of a plain paste into an empty block.

import type { ClipboardInput } from '../paste';

export const clipboardInput = (over: Partial<ClipboardInput>): ClipboardInput => ({
  html: '',
  text: '',
  files: [],
  types: [],
  plain: false,
  inCode: false,
  textSelected: false,
  inEmptyBlock: true,
  inTable: false,
  ...over,
});
