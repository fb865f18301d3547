import { describe, expect, it } from 'vitest';
import type { Node as PMNode } from '@tiptap/pm/model';
import { TextSelection } from '@tiptap/pm/state';
import {
  attrs,
  b,
  blk,
  br,
  code,
  columns,
  doc,
  h,
  hr,
  kids,
  li,
  ol,
  p,
  quote,
  table,
  todo,
} from '../schema/test-notation';
import { listNumbers, shownNumbers } from './list-numbers';
import { createEditorState } from './create-editor';
import { expected, run, stateOf, withCaret } from './testing/driver';

const selected = attrs({ id: 'selected' });

function selectedTable(): PMNode {
  const container = table({}, [['a', 'b']]);
  return container.type.create({ ...container.attrs, id: 'selected' }, container.content);
}

// (document with caret, keys) → document. Keys in braces are pressed, other text is typed character by character.
const cases: [string, PMNode, string, PMNode][] = [
  // Enter
  ['Enter splits a paragraph at the caret', doc(p('ab|cd')), '{Enter}', doc(p('ab'), p('|cd'))],
  ['Enter splits a list item into a new item of the same kind', doc(li('ab|cd')), '{Enter}', doc(li('ab'), li('|cd'))],
  ['Enter in a checked to-do makes an unchecked one', doc(todo(true, 'a|')), '{Enter}', doc(todo(true, 'a'), todo(false, '|'))],
  ['Enter splits a heading into a paragraph', doc(h(2, 'Ti|tle')), '{Enter}', doc(h(2, 'Ti'), p('|tle'))],
  [
    'Enter at the end of a block with children makes the first child',
    doc(p('parent|', kids(p('child')))),
    '{Enter}',
    doc(p('parent', kids(p('|'), p('child')))),
  ],
  ['Enter at the start of a text inserts an empty item before it', doc(li('|ab')), '{Enter}', doc(li(), li('|ab'))],
  ['Enter at the start of a heading inserts a paragraph before it', doc(h(1, '|T')), '{Enter}', doc(p(), h(1, '|T'))],
  [
    'Enter in an empty nested to-do outdents it, and again makes a paragraph',
    doc(p('parent', kids(todo(false, '|')))),
    '{Enter}',
    doc(p('parent'), todo(false, '|')),
  ],
  [
    'a second Enter on the outdented empty to-do turns it into a paragraph',
    doc(p('parent', kids(todo(false, '|')))),
    '{Enter}{Enter}',
    doc(p('parent'), p('|')),
  ],
  ['Enter in an empty top-level quote turns it into a paragraph', doc(quote('|')), '{Enter}', doc(p('|'))],
  [
    'Enter in an empty list item at the top of a column turns it into a paragraph, not out of the column',
    doc(columns([li('|')], [p('b')])),
    '{Enter}',
    doc(columns([p('|')], [p('b')])),
  ],
  ['Enter in a code block adds a newline', doc(code('js', 'a|')), '{Enter}', doc(code('js', 'a\n|'))],
  [
    'Enter after two newlines at the end of a code block leaves it',
    doc(code('js', 'a\n\n|')),
    '{Enter}',
    doc(code('js', 'a'), p('|')),
  ],
  ['Enter after a fence with a language makes a code block', doc(p('```ts|')), '{Enter}', doc(code('ts', '|'))],
  ['Enter on a selected divider adds a paragraph after it', doc(blk('divider', {}, selected)), '{Enter}', doc(hr(), p('|'))],
  ['Shift-Enter in a code block adds a newline', doc(code(null, 'x|')), '{Shift-Enter}', doc(code(null, 'x\n|'))],
  ['Mod-Enter in a code block adds a paragraph after it', doc(code(null, 'x|')), '{Mod-Enter}', doc(code(null, 'x'), p('|'))],

  // Backspace
  ['Backspace at the start of a heading makes it a paragraph', doc(h(1, '|Title')), '{Backspace}', doc(p('|Title'))],
  ['Backspace at the start of a code block makes it a paragraph with line breaks', doc(code(null, '|a')), '{Backspace}', doc(p('|a'))],
  [
    'Backspace at the start of a nested block outdents it with the blocks after it',
    doc(p('a', kids(p('|b'), p('c')))),
    '{Backspace}',
    doc(p('a'), p('|b', kids(p('c')))),
  ],
  ['Backspace at the start of the first block of the page does nothing', doc(p('|a'), p('b')), '{Backspace}', doc(p('|a'), p('b'))],
  ['Backspace joins a paragraph to the one before', doc(p('ab'), p('|cd')), '{Backspace}', doc(p('ab|cd'))],
  [
    'Backspace joins into the deepest last block before',
    doc(p('a', kids(p('b'))), p('|c')),
    '{Backspace}',
    doc(p('a', kids(p('b|c')))),
  ],
  [
    'the children of a joined block keep their place',
    doc(p('a'), p('|b', kids(p('c')))),
    '{Backspace}',
    doc(p('a|b'), p('c')),
  ],
  [
    'text joining a code block loses its marks',
    doc(code(null, 'x'), p('|', b('y'))),
    '{Backspace}',
    doc(code(null, 'x|y')),
  ],
  ['Backspace in an empty block after a divider selects the divider and removes the block', doc(hr(), p('|')), '{Backspace}', doc(blk('divider', {}, selected))],
  ['Backspace in a text after a divider selects the divider and keeps the text', doc(hr(), p('|x')), '{Backspace}', doc(blk('divider', {}, selected), p('x'))],
  [
    'Backspace in a text after a table selects the table and keeps the text',
    doc(table({}, [['a', 'b']]), p('|x')),
    '{Backspace}',
    doc(selectedTable(), p('x')),
  ],
  [
    'Backspace in an empty block after a table selects the table and removes the block',
    doc(table({}, [['a', 'b']]), p('|')),
    '{Backspace}',
    doc(selectedTable()),
  ],
  [
    'Backspace on a selected divider removes it and its children take its place',
    doc(blk('divider', {}, selected, kids(p('child')))),
    '{Backspace}',
    doc(p('|child')),
  ],
  [
    'Backspace in the only empty block of a column removes the column',
    doc(columns([p('a')], [p('|')]), p('after')),
    '{Backspace}',
    doc(columns([p('a|')]), p('after')),
  ],
  [
    'Backspace at the start of a non-empty first block of a column does nothing',
    doc(columns([p('a')], [p('|b')])),
    '{Backspace}',
    doc(columns([p('a')], [p('|b')])),
  ],
  [
    'Backspace in an empty block after a layout removes it and goes to the end of the layout',
    doc(columns([p('a')], [p('b')]), p('|')),
    '{Backspace}',
    doc(columns([p('a')], [p('b|')])),
  ],

  // Delete
  ['Delete at the end of a block joins the next one', doc(p('ab|'), p('cd')), '{Delete}', doc(p('ab|cd'))],
  ['Delete at the end of a block with children joins its first child', doc(p('ab|', kids(p('c'), p('d')))), '{Delete}', doc(p('ab|c', kids(p('d'))))],
  ['Delete in an empty block before a divider removes the block and selects the divider', doc(p('|'), hr()), '{Delete}', doc(blk('divider', {}, selected))],
  ['Delete before a code block joins its lines as line breaks, not raw newlines', doc(p('ab|'), code(null, 'x\ny')), '{Delete}', doc(p('ab|x', br(), 'y'))],
  ['Delete at the end of a text before a divider does nothing', doc(p('a|'), hr()), '{Delete}', doc(p('a|'), hr())],

  // Tab and Shift-Tab
  ['Tab makes a block the last child of the block before', doc(p('a', kids(p('x'))), p('|b')), '{Tab}', doc(p('a', kids(p('x'), p('|b'))))],
  ['Tab on the first block of a group does nothing', doc(p('|a'), p('b')), '{Tab}', doc(p('|a'), p('b'))],
  ['Tab on the first block of a nested group does nothing', doc(p('a', kids(p('|b')))), '{Tab}', doc(p('a', kids(p('|b'))))],
  ['Tab next to a column layout does nothing', doc(columns([p('a')], [p('b')]), p('|c')), '{Tab}', doc(columns([p('a')], [p('b')]), p('|c'))],
  ['Tab in a code block inserts two spaces', doc(code(null, 'a|')), '{Tab}', doc(code(null, 'a  |'))],
  ['Tab in a table cell goes to the next cell', doc(p('x'), table({}, [['a|', 'b']])), '{Tab}', doc(p('x'), table({}, [['a', '|b|']]))],
  ['Tab in the last cell of a table adds a row and goes to its first cell', doc(p('x'), table({}, [['a', 'b|']])), '{Tab}', doc(p('x'), table({}, [['a', 'b'], ['|', '']]))],
  ['Shift-Tab in a table cell goes to the previous cell', doc(p('x'), table({}, [['a', 'b|']])), '{Shift-Tab}', doc(p('x'), table({}, [['|a|', 'b']]))],
  [
    'Shift-Tab moves a block after its parent, adopting the blocks after it',
    doc(p('a', kids(p('x'), p('|y'), p('z')))),
    '{Shift-Tab}',
    doc(p('a', kids(p('x'))), p('|y', kids(p('z')))),
  ],
  ['Shift-Tab at the top level does nothing', doc(p('|a')), '{Shift-Tab}', doc(p('|a'))],
  ['Shift-Tab directly inside a column does nothing', doc(columns([p('|a')], [p('b')])), '{Shift-Tab}', doc(columns([p('|a')], [p('b')]))],

  // The page's end, found in the document: the browser's own move stops at blocks not yet drawn
  ['Mod-End puts the caret at the end of the page', doc(p('a|b'), p('cd'), li('ef')), '{Mod-End}', doc(p('ab'), p('cd'), li('ef|'))],
  ['Mod-ArrowDown puts the caret at the end of the page', doc(p('a|b'), quote('cd')), '{Mod-ArrowDown}', doc(p('ab'), quote('cd|'))],
  ['Shift-Mod-End selects from the caret to the end of a nested last block', doc(p('a|b'), p('cd', kids(p('ef')))), '{Shift-Mod-End}', doc(p('a|b'), p('cd', kids(p('ef|'))))],
  ['Shift-Mod-End selects to the end of a last code block', doc(p('a|b'), code(null, 'x')), '{Shift-Mod-End}', doc(p('a|b'), code(null, 'x|'))],
  ['Mod-End selects a closing divider, and Enter adds a paragraph after it', doc(p('a|b'), hr()), '{Mod-End}{Enter}', doc(p('ab'), hr(), p('|'))],
  ['typing replaces a selection to the end of the page', doc(p('a|b'), p('cd'), p('ef')), '{Shift-Mod-End}X', doc(p('aX|'))],
  ['Mod-Home puts the caret at the start of the page', doc(p('ab'), p('cd', kids(p('e|f')))), '{Mod-Home}', doc(p('|ab'), p('cd', kids(p('ef'))))],
  ['Shift-Mod-Home selects from the caret to the start of the page', doc(p('ab'), p('c|d')), '{Shift-Mod-Home}X', doc(p('X|d'))],

  // Text shortcuts
  ['"# " makes a heading', doc(p('|')), '# ', doc(h(1, '|'))],
  ['"### " makes a level-3 heading', doc(p('|')), '### ', doc(h(3, '|'))],
  ['"# " then Backspace gives back the text "# "', doc(p('|')), '# {Backspace}', doc(p('# |'))],
  ['"- " makes a bulleted item', doc(p('|')), '- ', doc(li('|'))],
  ['"3. " makes a numbered item starting at 3', doc(p('|')), '3. ', doc(ol(3, '|'))],
  ['"1. " makes a numbered item that continues the count', doc(p('|')), '1. ', doc(ol(null, '|'))],
  ['"[x] " makes a checked to-do', doc(p('|')), '[x] ', doc(todo(true, '|'))],
  ['"[] " makes an unchecked to-do', doc(p('|')), '[] ', doc(todo(false, '|'))],
  ['">> " makes a toggle', doc(p('|')), '>> ', doc(blk('toggleListItem', {}, '|'))],
  ['"> " makes a quote', doc(p('|')), '> ', doc(quote('|'))],
  ['"```ts " makes a code block in TypeScript', doc(p('|')), '```ts ', doc(code('ts', '|'))],
  ['"---" makes a divider with a paragraph after it', doc(p('|')), '---', doc(hr(), p('|'))],
  ['"$$ " makes an equation with a paragraph after it', doc(p('|')), '$$ ', doc(blk('equation', {}), p('|'))],
  ['block shortcuts work only in paragraphs', doc(h(1, '|')), '- ', doc(h(1, '- |'))],
  ['a block shortcut keeps the alignment of the paragraph', doc(blk('paragraph', { textAlign: 'center' }, '|')), '# ', doc(blk('heading', { level: 1, textAlign: 'center' }, '|'))],
  ['"**x**" makes bold text', doc(p('a |')), '**x**', doc(p('a ', b('x'), '|'))],
  ['markers that do not follow white space stay text', doc(p('a|')), '**x**', doc(p('a**x**|'))],
];

describe('key and text rules', () => {
  it.each(cases)('%s', (_name, before, keys, after) => {
    expect(withCaret(run(stateOf(before), keys))).toEqual(expected(after));
  });
});

describe('list numbering', () => {
  it('shows 3 for an item typed as "3. " and 4 for the next item', () => {
    const state = run(stateOf(doc(p('|'))), '3. first{Enter}second');
    expect(withCaret(state)).toEqual(expected(doc(ol(3, 'first'), ol(null, 'second|'))));
    expect([...listNumbers(state.doc).values()]).toEqual([3, 4]);
    expect(shownNumbers(state)).toEqual([3, 4]);
  });

  it('keeps the shown numbers while typing in an item, and renumbers when an item goes', () => {
    const typed = run(stateOf(doc(ol(null, 'a|'), ol(null, 'b'), ol(null, 'c'))), ' more text');
    expect(shownNumbers(typed)).toEqual([1, 2, 3]);
    const joined = run(stateOf(doc(ol(null, 'a'), p('|x'), ol(null, 'c'))), '{Backspace}');
    expect(shownNumbers(joined)).toEqual([1, 2]);
  });

  it('draws the numbers of a long page only in its blocks drawn for editing, counted over the whole page', () => {
    // 300 numbered items: the first 200 and the last are drawn at once, a far caret draws the 30 either side of it.
    const items = [];
    for (let i = 0; i < 300; i++) items.push(ol(null, 'item ' + i));
    const state = createEditorState(doc(...items));
    const decided = state.apply(state.tr.insertText('x', 3));
    const range = (from: number, to: number) => Array.from({ length: to - from + 1 }, (_, i) => from + i);
    expect(shownNumbers(decided)).toEqual([...range(1, 200), 300]);
    let pos = 1;
    for (let i = 0; i < 270; i++) pos += decided.doc.child(0).child(i).nodeSize;
    const far = decided.apply(decided.tr.setSelection(TextSelection.create(decided.doc, pos + 2)));
    expect(shownNumbers(far)).toEqual([...range(1, 200), ...range(241, 300)]);
  });

  it('restarts at 1 after another block and counts nested groups on their own', () => {
    const numbers = listNumbers(doc(ol(null, 'a', kids(ol(null, 'x'), ol(null, 'y'))), ol(null, 'b'), p('break'), ol(null, 'c')));
    expect([...numbers.values()]).toEqual([1, 1, 2, 2, 1]);
  });

  it('skips hidden blocks', () => {
    const page = doc(ol(null, 'a'), ol(null, 'hidden'), ol(null, 'b'));
    const hiddenPos = page.child(0).child(0).nodeSize + 1;
    expect([...listNumbers(page, new Set([hiddenPos])).values()]).toEqual([1, 2]);
  });
});
