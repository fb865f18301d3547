import { describe, expect, it } from 'vitest';
import { code, doc, p } from '../schema/test-notation';
import { TextSelection, type EditorState } from '@tiptap/pm/state';
import { createEditorState } from '../core/create-editor';
import { progressiveMountKey } from '../core/progressive-mount';
import { codeHighlightKey, highlightDecorations } from './code-highlight';
import { MERMAID_CONFIG, diagramErrorText, readDiagramError, renderDiagram } from './mermaid-renderer';
import { MAX_HIGHLIGHTED, PRELOADED_GRAMMARS, highlightCode, loadGrammar, scopeClasses } from './highlight';
import { LANGUAGES, languageLabel, pickerEntries, resolveLanguage, sameLanguage } from './languages';

/** The highlighted pieces of the first code block: text and class names. */
function highlighted(language: string | null, text: string): [string, string][] {
  const state = createEditorState(doc(p('x'), code(language, text)));
  let start = 0;
  state.doc.descendants((node, pos) => {
    if (node.type.name === 'codeBlock') start = pos + 1;
    return start === 0;
  });
  return highlightDecorations(state)
    .find()
    .map((deco) => [state.doc.textBetween(deco.from, deco.to), String((deco as unknown as { type: { attrs: { class: string } } }).type.attrs.class)] as [string, string])
    .filter(() => start > 0);
}

describe('the language table', () => {
  it('holds 62 languages, each id once, no alias shadowing an id', () => {
    expect(LANGUAGES).toHaveLength(62);
    expect(new Set(LANGUAGES.map((language) => language.id)).size).toBe(62);
    expect(LANGUAGES.filter((language) => language.tier === 'preloaded')).toHaveLength(12);
  });

  it.each([
    ['TS ', 'TypeScript'],
    ['brainfuck', 'brainfuck'],
    [null, 'Plain text'],
    ['auto', 'Auto-detect'],
    ['YML', 'YAML'],
    ['html', 'HTML'],
    ['c#', 'C#'],
  ])('%j shows as %j', (stored, label) => {
    expect(languageLabel(stored)).toBe(label);
  });

  it('resolves ids before aliases and matches values naming one entry', () => {
    expect(resolveLanguage('svg')?.id).toBe('xml');
    expect(resolveLanguage('html')?.grammar).toBe('xml');
    expect(sameLanguage('ts', 'js')).toBe(false);
    expect(sameLanguage('ts', 'TypeScript ')).toBe(true);
    expect(sameLanguage('ts', ' TS')).toBe(true);
    expect(sameLanguage('brainfuck', 'brainfuck')).toBe(true);
  });
});

describe('the language picker', () => {
  const labels = (query: string) => pickerEntries(query).map((entry) => entry.label);

  it('lists both special entries and every language for an empty query', () => {
    expect(labels('')).toHaveLength(64);
    expect(labels('').slice(0, 3)).toEqual(['Auto-detect', 'Plain text', 'TypeScript']);
  });

  it('puts C, C++ and C# first for "c" (after "Auto-detect", which holds it too), then the other names', () => {
    const list = labels('c');
    expect(list.slice(0, 4)).toEqual(['Auto-detect', 'C', 'C++', 'C#']);
    expect(list).toContain('CSS');
    expect(list).toContain('Objective-C');
    expect(list.indexOf('CSS')).toBeLessThan(list.indexOf('Objective-C'));
  });

  it('finds languages by alias and says when nothing matches', () => {
    expect(labels('yml')).toEqual(['YAML']);
    expect(pickerEntries('plain')).toEqual([{ value: null, label: 'Plain text' }]);
    expect(labels('zzzz')).toEqual([]);
  });
});

describe('highlighting', () => {
  it('waits for the grammar, then highlights "TS " as TypeScript from the token tree', async () => {
    expect(highlightCode('const a = 1;', 'TS ').waitingFor).toContain('typescript');
    await Promise.all(PRELOADED_GRAMMARS.map(loadGrammar));
    const pieces = highlighted('TS ', 'const a: number = 1;');
    expect(pieces).toContainEqual(['const', 'hljs-keyword']);
    expect(pieces).toContainEqual(['number', 'hljs-built_in']);
  });

  it.each([
    ['an unknown language', 'brainfuck', '+[->+<]'],
    ['plain text', null, 'const a = 1;'],
    ['an empty block', 'typescript', ''],
  ])('leaves %s plain', async (_name, language, text) => {
    await loadGrammar('typescript');
    expect(highlighted(language, text)).toEqual([]);
    expect(highlightCode(text, language).waitingFor).toEqual([]);
  });

  it('leaves text above 60,000 characters plain', async () => {
    await loadGrammar('typescript');
    const text = 'const a = 1;\n'.repeat(Math.ceil(70_000 / 13)).slice(0, 70_000);
    expect(text.length).toBeGreaterThan(MAX_HIGHLIGHTED);
    expect(highlighted('typescript', text)).toEqual([]);
  });

  it('loads a common grammar on first use and detects among the preloaded ones for "auto"', async () => {
    expect(await loadGrammar('yaml')).toBe(true);
    expect(highlighted('yml', 'key: value')).toContainEqual(['key:', 'hljs-attr']);
    await Promise.all(PRELOADED_GRAMMARS.map(loadGrammar));
    expect(highlighted('auto', 'def f(x):\n    return x')).toContainEqual(['def', 'hljs-keyword']);
  });

  it.each([
    ['keyword', 'hljs-keyword'],
    ['title.function', 'hljs-title function_'],
    ['title.class.inherited', 'hljs-title class_ inherited__'],
    ['language:xml', 'language-xml'],
    ['language:brainfuck', null],
    ['a" onclick="x', null],
  ])('scope %j gives the classes %j', (scope, classes) => {
    expect(scopeClasses(scope)).toBe(classes);
  });
});

describe('diagram errors', () => {
  it.each([
    ['a parser error keeps its place and its last line', { message: 'Parse error on line 3:\n...A-->\n-----^\nExpecting NODE, got EOF', code: 'parse', line: 3, column: 5 }, 'Line 3, column 5: Expecting NODE, got EOF'],
    ['a one-line message stays whole', { message: 'No diagram type detected', code: 'unknown', line: 0, column: 0 }, 'No diagram type detected'],
    ['a limit says so first', { message: 'Edge limit exceeded. 501 edges found', code: 'limit', line: 0, column: 0 }, 'This diagram is too large to show. Edge limit exceeded. 501 edges found'],
  ])('%s', (_name, error, text) => {
    expect(diagramErrorText(error)).toBe(text);
  });

  it('reads the renderer errors as message, code, line and column', () => {
    expect(readDiagramError(Object.assign(new Error('Parse error on line 2:\nx'), { hash: { loc: { first_line: 2, first_column: 4 } } }))).toEqual({
      message: 'Parse error on line 2:\nx',
      code: 'parse',
      line: 2,
      column: 5,
    });
    expect(readDiagramError(new Error('Edge limit exceeded. 501 edges found')).code).toBe('limit');
    expect(readDiagramError('odd')).toEqual({ message: 'odd', code: 'unknown', line: 0, column: 0 });
  });

  it('answers text above the renderer limit with code "limit" before rendering', async () => {
    const result = await renderDiagram('qbmtest', 'graph TD\n' + 'A-->B\n'.repeat(10_000));
    expect(result).toEqual({ error: { message: 'Maximum text size in diagram exceeded', code: 'limit', line: 0, column: 0 } });
  });

  it('locks the safety settings against directives', () => {
    expect(MERMAID_CONFIG).toMatchObject({ securityLevel: 'strict', htmlLabels: false, suppressErrorRendering: true, flowchart: { htmlLabels: false } });
    expect(MERMAID_CONFIG.secure).toEqual(expect.arrayContaining(['securityLevel', 'htmlLabels', 'suppressErrorRendering', 'maxTextSize', 'maxEdges', 'secure']));
  });
});

describe('highlighting after an edit', () => {
  it('keeps the moved tokens until the block is highlighted again', async () => {
    await Promise.all(PRELOADED_GRAMMARS.map(loadGrammar));
    const state = createEditorState(doc(code('typescript', 'let a = 1;')));
    const edited = state.apply(state.tr.insertText('const b = 2;\n', 3));
    const texts = (s: typeof state) => highlightDecorations(s).find().map((deco) => s.doc.textBetween(deco.from, deco.to));
    expect(texts(edited)).toEqual(['let', '1']);
    const refreshed = edited.apply(edited.tr.setMeta(codeHighlightKey, true));
    expect(texts(refreshed)).toEqual(['const', '2', 'let', '1']);
  });

  it('asks for highlighting again only after a change in a code block', () => {
    // A refresh redraws the view, which would disturb open menus after every keystroke elsewhere.
    const state = createEditorState(doc(p('x'), code('typescript', 'let a = 1;')));
    const stale = (s: typeof state) => codeHighlightKey.getState(s)!.stale;
    expect(stale(state.apply(state.tr.insertText('y', 3)))).toBe(false);
    expect(stale(state.apply(state.tr.insertText('y', 8)))).toBe(true);
  });
});

describe('highlighting on a long page', () => {
  // 400 top-level blocks, every fourth one code (the last too): the first 200 and the last are drawn at once, the
  // rest stand as placeholders.
  const BLOCKS = 400;
  function longPage(): EditorState {
    const blocks = [];
    for (let i = 0; i < BLOCKS; i++) blocks.push(i % 4 === 3 ? code('typescript', `let a${i} = ${i};`) : p('Block ' + i));
    const state = createEditorState(doc(...blocks));
    // The first edit is when the page's content is known and its far blocks are put off.
    return state.apply(state.tr.insertText('x', 3));
  }
  /** The indexes of the code blocks holding decorations. */
  const decorated = (state: EditorState): number[] => [
    ...new Set(highlightDecorations(state).find().map((deco) => Number(/let a(\d+)/.exec(state.doc.resolve(deco.from).parent.textContent)![1]))),
  ].sort((a, b) => a - b);
  const codeBetween = (from: number, to: number): number[] => {
    const indexes = [];
    for (let i = from; i <= to; i++) if (i % 4 === 3) indexes.push(i);
    return indexes;
  };
  const caretInBlock = (state: EditorState, index: number): EditorState => {
    const group = state.doc.child(0);
    let pos = 1;
    for (let i = 0; i < index; i++) pos += group.child(i).nodeSize;
    return state.apply(state.tr.setSelection(TextSelection.create(state.doc, pos + 2)));
  };

  it('decorates the code drawn for editing, and far code in the transaction that draws it', async () => {
    await Promise.all(PRELOADED_GRAMMARS.map(loadGrammar));
    const state = longPage();
    expect(decorated(state)).toEqual([...codeBetween(0, 199), 399]);
    // A caret far down draws the 30 blocks either side of it for editing.
    const far = caretInBlock(state, 350);
    expect(decorated(far)).toEqual([...codeBetween(0, 199), ...codeBetween(320, 380), 399]);
    // Back at the top those are placeholders again and lose their decorations.
    expect(decorated(caretInBlock(far, 10))).toEqual([...codeBetween(0, 199), 399]);
  });

  it('decorates every code block once everything is editable, and keeps them through edits', async () => {
    await Promise.all(PRELOADED_GRAMMARS.map(loadGrammar));
    const state = longPage();
    const all = state.apply(state.tr.setMeta(progressiveMountKey, 'all'));
    expect(decorated(all)).toEqual(codeBetween(0, BLOCKS - 1));
    expect(decorated(all.apply(all.tr.insertText('y', 3)))).toEqual(codeBetween(0, BLOCKS - 1));
  });
});
