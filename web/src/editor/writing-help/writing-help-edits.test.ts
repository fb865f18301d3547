import { describe, expect, it } from 'vitest';
import type { Node as PMNode } from '@tiptap/pm/model';
import { stateOf } from '../core/testing/driver';
import { code, doc, h, i, li, p, shape } from '../schema/test-notation';
import { aiResultTransaction, answerBlocks, askedBlocks, assistRequest, recordRange, type InsertMode } from './writing-help-edits';

describe('recording the range', () => {
  it('takes the selection as Markdown and the text around it, blocks apart by a blank line', () => {
    const state = stateOf(doc(h(1, 'Title'), p('Before |bold'), p('middle| after'), p('Last')));
    const range = recordRange(state);
    expect(range.selection).toBe('bold\n\nmiddle');
    expect(range.contextBefore).toBe('Title\n\nBefore ');
    expect(range.contextAfter).toBe(' after\n\nLast');
    expect(assistRequest(range, 'custom', 'make it rhyme')).toEqual({ action: 'custom', instruction: 'make it rhyme', selection: 'bold\n\nmiddle', contextBefore: 'Title\n\nBefore ', contextAfter: ' after\n\nLast' });
    expect(assistRequest(range, 'fix')).not.toHaveProperty('instruction');
  });

  it('keeps the last and first 2000 characters around the range; without a selection the Markdown is empty', () => {
    const state = stateOf(doc(p('a'.repeat(1500)), p('b'.repeat(1500) + '|' + 'c'.repeat(1500)), p('d'.repeat(1500))));
    const range = recordRange(state);
    expect(range.selection).toBe('');
    expect(range.contextBefore).toBe('a'.repeat(498) + '\n\n' + 'b'.repeat(1500));
    expect(range.contextAfter).toBe('c'.repeat(1500) + '\n\n' + 'd'.repeat(498));
  });
});

describe('putting the answer in', () => {
  const cases: [string, PMNode, string, InsertMode, PMNode][] = [
    ['a one-paragraph answer goes into the line at the cursor', doc(p('Hello | world')), 'dear', 'insert', doc(p('Hello dear world'))],
    ['blocks take the place of the empty paragraph at the cursor', doc(p('Intro'), p('|')), '## Plan\n\n- one\n- two', 'insert', doc(p('Intro'), h(2, 'Plan'), li('one'), li('two'))],
    ['a one-paragraph answer replaces a selection inside a paragraph, keeping the rest', doc(p('Keep |this| text')), 'that *one*', 'replace', doc(p('Keep that ', i('one'), ' text'))],
    ['a whole paragraph replaced by one paragraph', doc(p('|Old words|'), p('Next')), 'New words', 'replace', doc(p('New words'), p('Next'))],
    ['a whole heading replaced by one paragraph becomes that paragraph', doc(h(2, '|Title|'), p('Next')), 'Plain', 'replace', doc(p('Plain'), p('Next'))],
    ['selected blocks replaced by blocks', doc(p('|First'), p('Second|'), p('Third')), '- a\n- b', 'replace', doc(li('a'), li('b'), p('Third'))],
    ['blocks go below the block holding the end of the range', doc(p('Fir|st'), p('Sec|ond'), p('Third')), 'One\n\nTwo', 'insert-below', doc(p('First'), p('Second'), p('One'), p('Two'), p('Third'))],
    ['a selection in a code block is replaced by blocks, never as text', doc(code('js', '|let a|'), p('After')), 'let b', 'replace', doc(p('let b'), p('After'))],
  ];
  it.each(cases)('%s', (_name, before, answer, mode, after) => {
    const state = stateOf(before);
    const tr = aiResultTransaction(state, state.selection, answer, mode);
    expect(tr).not.toBeNull();
    expect(shape(tr!.doc)).toEqual(shape(after));
  });

  it('a multi-block answer replacing a selection inside a paragraph stands between the two halves', () => {
    const state = stateOf(doc(p('Start |middle| end')));
    const tr = aiResultTransaction(state, state.selection, 'One\n\nTwo', 'replace')!;
    const texts: string[] = [];
    tr.doc.descendants((node) => (node.isTextblock ? void texts.push(node.textContent) : true));
    expect(texts.join('|')).toBe('Start |One|Two| end');
  });

  it('puts the cursor at the end of the last inserted text block', () => {
    const state = stateOf(doc(p('A|'), p('B')));
    const tr = aiResultTransaction(state, state.selection, 'One\n\nTwo', 'insert-below')!;
    const { $from } = tr.selection;
    expect($from.parent.textContent).toBe('Two');
    expect($from.parentOffset).toBe(3);
  });

  it('an answer with no blocks in its Markdown becomes its plain paragraphs; a blank one changes nothing', () => {
    expect(answerBlocks('[a]: https://example.test\n\n[b]: https://example.test').map((c) => c.textContent)).toEqual(['[a]: https://example.test', '[b]: https://example.test']);
    const state = stateOf(doc(p('x|')));
    expect(aiResultTransaction(state, state.selection, ' \n\n ', 'insert')).toBeNull();
  });
});

describe('blocks for the chat', () => {
  const containers = (state: ReturnType<typeof stateOf>): PMNode[] => {
    const out: PMNode[] = [];
    state.doc.firstChild!.forEach((node) => void out.push(node));
    return out;
  };
  it.each([
    ['a short first block', [p('Groceries  for\tthe week'), p('milk')], 'Groceries for the week', 2],
    ['a long first block', [p('The quick brown fox jumps over the lazy dog twice')], 'The quick brown fox jumps over th…', 1],
    ['a cut that ends in a blank', [p('abcdefghij abcdefghij abcdefghij ab cdefghij')], 'abcdefghij abcdefghij abcdefghij…', 1],
    ['an empty first block of three', [p(''), p('two'), p('three')], '3 blocks', 3],
    ['one empty block', [p('')], 'Selected block', 1],
  ])('%s', (_name, blocks, preview, count) => {
    const asked = askedBlocks(containers(stateOf(doc(...blocks))));
    expect(asked.preview).toBe(preview);
    expect(asked.blockCount).toBe(count);
    expect(asked.blockIds).toHaveLength(count);
  });

  it('gives the blocks as trimmed Markdown', () => {
    expect(askedBlocks(containers(stateOf(doc(h(2, 'Plan'), li('one'))))).markdown).toBe('## Plan\n\n- one');
  });
});
