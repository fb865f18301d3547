import { describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { pageFragment, readPage, writeFragment } from '../../editor/schema/fragment';
import { blockPlainText } from '../../editor/schema/plain-text';
import { Gen, randomPage, seededRandom } from '../../editor/schema/test-generator';
import { allBlocks } from '../../editor/schema/walk';
import { extractPage, tryExtractPage, type ExtractOptions } from './extract-page';
import { LinkKind } from './link-kind';
import {
  block,
  dateMention,
  hardBreak,
  heading,
  inlineEquation,
  link,
  mention,
  nested,
  p,
  page,
  pageWithCanvas,
  table,
  withId,
} from './testing/page-fixture';

const TITLES: Record<string, string> = { A: 'Alpha', B: 'Beta' };
const options = (extra: Partial<NonNullable<ExtractOptions['links']>> = {}): ExtractOptions => ({
  pageTitle: (id) => TITLES[id],
  links: { pageId: 'SELF', workspaceId: 'ws1', ...extra },
});

describe('extractPage text', () => {
  it('gives the text of a mention and one mention link with that text as context', () => {
    const result = extractPage(page(withId('b1', p('see ', mention('A')))), options());
    expect(result.blocks).toEqual([{ blockId: 'b1', text: 'see Alpha' }]);
    expect(result.links).toEqual([{ target: 'A', kind: LinkKind.mention, blockId: 'b1', context: 'see Alpha' }]);
  });

  it.each([
    ['an image by its alt text when there is no caption', block('image', { alt: 'Cat', src: 'x' }), 'Cat'],
    ['an image by alt and caption', block('image', { alt: 'Cat', caption: 'on a mat' }), 'Cat on a mat'],
    ['an attachment by name and caption', block('attachment', { name: 'a.pdf', caption: 'scan' }), 'a.pdf scan'],
    ['a bookmark by title and url', block('bookmark', { title: 'Site', url: 'https://x.test' }), 'Site https://x.test'],
    ['an equation by its LaTeX', block('equation', { latex: 'e^x' }), 'e^x'],
    ['a code block by its text', block('codeBlock', { language: 'ts' }, 'let a = 1;'), 'let a = 1;'],
    ['a page link block by the linked title', block('pageLink', { pageId: 'B' }), 'Beta'],
    ['a table row by row', table([['a'], ['b']], [['c'], ['d']]), 'a | b\nc | d'],
    ['inline atoms by their own text', p('x', hardBreak(), inlineEquation('\\pi'), ' ', dateMention('2026-01-05')), 'x\n\\pi 2026-01-05'],
    ['a heading like a paragraph', heading('Title'), 'Title'],
  ])('reads %s', (_name, spec, text) => {
    expect(extractPage(page(withId('b', spec)), options()).blocks).toEqual([{ blockId: 'b', text }]);
  });

  it.each([
    ['a divider', block('divider')],
    ['a canvas frame card', block('canvasFrame', { pageId: 'B', title: 'Frame' })],
    ['a daily tasks block', block('dailyTasks', { day: '2026-01-05' })],
    ['an inline database', block('database', { databaseId: 'D' })],
    ['a table whose cells are all empty', table([[], []])],
    ['an empty paragraph', p()],
    ['a page link to an unknown page', block('pageLink', { pageId: 'nobody' })],
  ])('gives no block for %s', (_name, spec) => {
    expect(extractPage(page(spec), options()).blocks).toEqual([]);
  });

  it('lists nested blocks after their parent, in document order, with null for a container without id', () => {
    const state = page(nested(withId('one', p('one')), withId('two', p('two')), withId(null, p('three'))), withId('four', p('four')));
    expect(extractPage(state).blocks).toEqual([
      { blockId: 'one', text: 'one' },
      { blockId: 'two', text: 'two' },
      { blockId: null, text: 'three' },
      { blockId: 'four', text: 'four' },
    ]);
  });

  it('cuts a text longer than 20000 characters to 20000', () => {
    const [only] = extractPage(page(p('x'.repeat(20001)))).blocks;
    expect(only.text).toHaveLength(20000);
  });

  it('gives empty lists for no state and for a state that cannot be read', () => {
    expect(extractPage(null, options())).toEqual({ blocks: [], links: [] });
    expect(extractPage(new Uint8Array([255, 1, 2, 3]), options())).toEqual({ blocks: [], links: [] });
  });

  it('tells an unreadable state apart from an empty page when asked', () => {
    expect(tryExtractPage(new Uint8Array([255, 1, 2, 3]))).toBeNull();
    expect(tryExtractPage(null)).toEqual({ blocks: [], links: [] });
    expect(tryExtractPage(page())).toEqual({ blocks: [], links: [] });
  });

  it('looks for links only when the links option is given', () => {
    expect(extractPage(page(p(mention('A'))), { pageTitle: (id) => TITLES[id] }).links).toEqual([]);
  });
});

describe('extractPage links', () => {
  const href = (value: string) => extractPage(page(withId('b', p(link('here', value)))), options()).links;

  it.each([
    ['a page in the same workspace', '/w/ws1/p/P2', 'P2'],
    ['a page with a final slash', '/w/ws1/p/P2/', 'P2'],
    ['a page with a query and a fragment', '/w/ws1/p/P2?x=1#top', 'P2'],
    ['a database', '/w/ws1/d/D1', 'D1'],
    ['a database row', '/w/ws1/d/D1/r/R1', 'R1'],
    ['a relative path', 'w/ws1/p/P2', 'P2'],
  ])('makes a URL link to %s', (_name, value, target) => {
    expect(href(value)).toEqual([{ target, kind: LinkKind.url, blockId: 'b', context: 'here' }]);
  });

  it.each([
    ['another workspace', '/w/ws2/p/P2'],
    ['a row after a page path', '/w/ws1/p/P2/r/R1'],
    ['an outside site', 'https://example.com/'],
    ['the same path on another origin', 'https://elsewhere.example/w/ws1/p/P2'],
    ['a protocol-relative host', '//elsewhere.example/w/ws1/p/P2'],
    ['a script URL', 'javascript:alert(1)'],
    ['a longer path', '/w/ws1/p/P2/extra'],
    ['an empty href', ''],
  ])('makes no link to %s', (_name, value) => {
    expect(href(value)).toEqual([]);
  });

  it('reads a link mark stored under a suffixed key', () => {
    const doc = new Y.Doc();
    const container = new Y.XmlElement('blockContainer');
    container.setAttribute('id', 'b');
    const paragraph = new Y.XmlElement('paragraph');
    const text = new Y.XmlText();
    text.insert(0, 'here', { 'link--a1B2c3D4': { href: '/w/ws1/p/P2' } } as never);
    paragraph.insert(0, [text]);
    container.insert(0, [paragraph]);
    const group = new Y.XmlElement('blockGroup');
    group.insert(0, [container]);
    doc.getXmlFragment('content').insert(0, [group]);
    expect(extractPage(Y.encodeStateAsUpdate(doc), options()).links.map((l) => l.target)).toEqual(['P2']);
  });

  it('drops a mention of the page itself and a mention without target', () => {
    expect(extractPage(page(p(mention('SELF'), mention(''))), options()).links).toEqual([]);
  });

  it.each([
    ['a page link block', block('pageLink', { pageId: 'B' }), { target: 'B', kind: LinkKind.pageLink, context: 'Beta' }],
    ['an inline database', block('database', { databaseId: 'D' }), { target: 'D', kind: LinkKind.database, context: '' }],
    ['a canvas frame card', block('canvasFrame', { pageId: 'B' }), { target: 'B', kind: LinkKind.canvasFrame, context: '' }],
  ])('links %s', (_name, spec, expected) => {
    expect(extractPage(page(withId('b', spec)), options()).links).toEqual([{ ...expected, blockId: 'b' }]);
  });

  it('finds no links in media blocks even when their attributes name pages', () => {
    const state = page(block('image', { alt: '/w/ws1/p/P2' }), block('bookmark', { url: '/w/ws1/p/P2' }), block('divider'));
    expect(extractPage(state, options()).links).toEqual([]);
  });

  describe('date mentions', () => {
    const journals = new Set(['jrnl-2026-01-05-00000']);
    const exists = (id: string) => journals.has(id);
    const dates = (date: string, journalExists: ((id: string) => boolean) | null = exists) =>
      extractPage(page(withId('b', p('on ', dateMention(date)))), options({ journalExists: journalExists ?? undefined }))
        .links;

    it('links a date whose journal exists to that journal', () => {
      expect(dates('2026-01-05')).toEqual([
        { target: 'jrnl-2026-01-05-00000', kind: LinkKind.date, blockId: 'b', context: 'on 2026-01-05' },
      ]);
    });

    it.each([
      ['whose journal is missing', '2026-01-06'],
      ['that is not a calendar date', '2025-02-30'],
      ['that is not in YYYY-MM-DD form', '5 Jan 2026'],
    ])('does not link a date %s', (_name, date) => {
      expect(dates(date)).toEqual([]);
    });

    it('does not link dates when no journal check is given', () => {
      expect(dates('2026-01-05', null)).toEqual([]);
    });
  });

  it('keeps the first 2000 links of a page with 2500 mentions, in order', () => {
    const mentions = Array.from({ length: 2500 }, (_, i) => mention(`P${i}`));
    const links = extractPage(page(p(...mentions)), options()).links;
    expect(links).toHaveLength(2000);
    expect(links[0].target).toBe('P0');
    expect(links[1999].target).toBe('P1999');
  });

  it('keeps 240 characters of context centred on a link in a long block', () => {
    const before = 'a'.repeat(500);
    const after = 'b'.repeat(500);
    const [only] = extractPage(page(p(before, mention('A'), after)), options()).links;
    const text = before + 'Alpha' + after;
    expect(only.context).toBe(text.slice(380, 620));
  });

  it('keeps the last 240 characters for a link near the end of a long block', () => {
    const [only] = extractPage(page(p('c'.repeat(400), mention('A'))), options()).links;
    expect(only.context).toBe(('c'.repeat(400) + 'Alpha').slice(-240));
  });

  it('counts offsets over the whole table text for a link inside a table', () => {
    // Row 1: 200 x | 200 y; row 2: z | mention | 300 w. The mention starts at 200 + 3 + 200 + 1 + 1 + 3 = 408.
    const row2 = [['z'], [mention('A')], ['w'.repeat(300)]];
    const state = page(withId('t', table([['x'.repeat(200)], ['y'.repeat(200)]], row2)));
    const [only] = extractPage(state, options()).links;
    const text = `${'x'.repeat(200)} | ${'y'.repeat(200)}\nz | Alpha | ${'w'.repeat(300)}`;
    expect(only).toMatchObject({ target: 'A', kind: LinkKind.mention, blockId: 't' });
    expect(only.context).toBe(text.slice(408 - 120, 408 + 120));
  });
});

describe('extractPage canvas', () => {
  const canvasState = () =>
    pageWithCanvas([withId('b1', p('body'))], {
      page: { type: 'note', fields: { field: 'content' } },
      n1: { type: 'note', fields: { field: 'note:n1' }, note: [withId('nb', p('sticky ', mention('A')))] },
      n2: { type: 'note', fields: { field: 'content' }, note: [p('wrong field')] },
      t1: { type: 'text', fields: { text: '  hello  ' } },
      s1: { type: 'shape', fields: { label: new Y.Text('Capture') } },
      f1: { type: 'frame', fields: { title: 'Frame one' } },
      v1: { type: 'video', fields: { name: 'clip.mp4' } },
      c1: { type: 'connector', fields: { label: '' } },
      x1: { type: 'pen', fields: { points: [1, 2, 3] } },
    });

  it('adds canvas texts under canvas keys after the document blocks', () => {
    const { blocks } = extractPage(canvasState(), options());
    expect(blocks[0]).toEqual({ blockId: 'b1', text: 'body' });
    expect(blocks.slice(1).sort((a, b) => a.blockId!.localeCompare(b.blockId!))).toEqual([
      { blockId: 'canvas:f1', text: 'Frame one' },
      { blockId: 'canvas:n1:nb', text: 'sticky Alpha' },
      { blockId: 'canvas:s1', text: 'Capture' },
      { blockId: 'canvas:t1', text: 'hello' },
      { blockId: 'canvas:v1', text: 'clip.mp4' },
    ]);
  });

  it('links from a canvas note under the note block key, after the document links', () => {
    const state = pageWithCanvas([p(mention('B'))], {
      n1: { type: 'note', fields: { field: 'note:n1' }, note: [withId('nb', p(mention('A')))] },
    });
    expect(extractPage(state, options()).links.map((l) => [l.target, l.blockId])).toEqual([
      ['B', expect.any(String)],
      ['A', 'canvas:n1:nb'],
    ]);
  });
});

describe('extractPage beside the page schema', () => {
  it.each(Array.from({ length: 40 }, (_, i) => i + 1))(
    'gives the schema plain text of every block of a random page (seed %i)',
    (seed) => {
      const pm = randomPage(new Gen(seededRandom(seed)));
      const doc = new Y.Doc();
      writeFragment(pageFragment(doc), pm);
      const pageTitle = (id: string) => `Title of ${id}`;
      const expected = allBlocks(readPage(doc))
        .map((visit) => blockPlainText(visit.block, { pageTitle }))
        .filter((text) => text !== '')
        .map((text) => text.slice(0, 20000));
      expect(extractPage(Y.encodeStateAsUpdate(doc), { pageTitle }).blocks.map((b) => b.text)).toEqual(expected);
    },
  );
});
