import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as Y from 'yjs';
import { addCanvasElements, showNoteInPage } from '../../canvas/edits';
import { markdownToBlocks } from '../../editor/convert';
import { writeFragment } from '../../editor/schema';
import { sha256Hex } from '../../model/blob-ref';
import { createNode } from '../../documents/tree-changes';
import { indexDocName, pageDocName } from '../../model/doc-name';
import { noteFragmentName } from '../../model/fragment';
import { p, writeBlocks } from '../../store/search/testing/page-fixture';
import { mapSource } from '../backup/testing/backup-fixture';
import { readZip } from '../zip-reader';
import { exportToMarkdown, type ExportResult } from './export-markdown';

const WS = 'ws-canvas';
const USER = 'u1';
const T0 = Date.UTC(2024, 4, 1, 8, 0, 0);
const BOARD = 'board________________';

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(T0);
});
afterEach(() => vi.useRealTimers());

/** A canvas page with one element of each kind, placed so that reading order differs from the order added. */
async function canvasWorkspace(options: { mode?: 'canvas' } = { mode: 'canvas' }) {
  const source = mapSource();
  const png = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 7]);
  const mp4 = new Uint8Array([0, 0, 0, 0x18, 0x66, 0x74, 0x79, 0x70]);
  const mp3 = new Uint8Array([0x49, 0x44, 0x33, 3]);
  const pdf = new TextEncoder().encode('%PDF-1.4 note file');
  const hashes = await Promise.all([png, mp4, mp3, pdf].map(sha256Hex));
  const [pngHash, mp4Hash, mp3Hash, pdfHash] = hashes;
  source.blobs.set(pngHash, { mime: 'image/png', data: png });
  source.blobs.set(mp4Hash, { mime: 'video/mp4', data: mp4 });
  source.blobs.set(mp3Hash, { mime: 'audio/mpeg', data: mp3 });
  source.blobs.set(pdfHash, { mime: 'application/pdf', data: pdf });

  const index = new Y.Doc();
  index.getMap('settings').set('name', 'Canvas');
  createNode(index, { id: BOARD, kind: 'page', title: 'Board', parentId: null, mode: options.mode, userId: USER, createdAt: T0, updatedAt: T0 });
  source.docs.set(indexDocName(WS), Y.encodeStateAsUpdate(index));

  const doc = new Y.Doc();
  writeBlocks(doc, [p('Page body text.')]);
  addCanvasElements(
    doc,
    [
      { type: 'frame', id: 'frame', x: 0, y: 400, title: 'Ideas' },
      { type: 'shape', id: 'shape', x: 300, y: 100, label: 'Decide' },
      { type: 'shape', id: 'blank', x: 600, y: 100, label: '  ' },
      { type: 'text', id: 'text', x: 100, y: 100, text: 'Two\n1. lines *here*\n# not a heading' },
      { type: 'note', id: 'note', x: 0, y: 200 },
      { type: 'note', id: 'shown', x: 0, y: 600 },
      { type: 'image', id: 'image', x: 0, y: 300, src: `blob:${pngHash}`, alt: 'Map', naturalW: 40, naturalH: 30 },
      { type: 'video', id: 'video', x: 0, y: 500, src: `blob:${mp4Hash}`, name: 'Clip.mp4', mime: 'video/mp4', naturalW: 320, naturalH: 180 },
      { type: 'audio', id: 'audio', x: 400, y: 500, src: `blob:${mp3Hash}`, name: '', mime: 'audio/mpeg' },
      { type: 'pen', id: 'pen', x: 0, y: 50, w: 10, h: 10, points: [0, 0, 0.5, 10, 10, 0.5] },
      { type: 'connector', id: 'arrow', from: { id: 'text' }, to: { id: 'shape' }, label: 'then' },
    ],
    USER,
  );
  writeFragment(doc.getXmlFragment(noteFragmentName('note')), markdownToBlocks('Note **one**.\n\n[Brief.pdf](brief.pdf)', { resolveLink: () => ({ kind: 'attachment', src: `blob:${pdfHash}`, name: 'Brief.pdf', size: pdf.length, mime: 'application/pdf' }) }));
  writeFragment(doc.getXmlFragment(noteFragmentName('shown')), markdownToBlocks('Shown in the page too.'));
  showNoteInPage(doc, 'shown', true);
  source.docs.set(pageDocName(WS, BOARD), Y.encodeStateAsUpdate(doc));
  return { source, hashes };
}

async function entries(result: ExportResult): Promise<Map<string, string>> {
  if (result.kind !== 'file') throw new Error('expected a file');
  const out = new Map<string, string>();
  for (const file of await readZip(new Uint8Array(await result.blob.arrayBuffer()))) out.set(file.path, new TextDecoder().decode(await file.bytes()));
  return out;
}

describe('exporting a canvas page', () => {
  it('adds the canvas notes section in reading order, with its files as assets', async () => {
    const { source, hashes } = await canvasWorkspace();
    const [pngHash, mp4Hash, mp3Hash, pdfHash] = hashes.map((hash) => hash.slice(0, 8));
    const result = await exportToMarkdown(source, WS, { kind: 'page', pageId: BOARD, includeChildren: false });
    const files = await entries(result);
    expect([...files.keys()].sort()).toEqual(
      [`assets/${mp3Hash}-file.mp3`, `assets/${mp4Hash}-Clip.mp4`, `assets/${pdfHash}-Brief.pdf`, `assets/${pngHash}-Map.png`, 'Board.md'].sort(),
    );
    expect(files.get('Board.md')).toBe(
      [
        '---',
        'title: Board',
        `created: "${new Date(T0).toISOString()}"`,
        `updated: "${new Date(T0).toISOString()}"`,
        'mode: canvas',
        '---',
        '',
        'Page body text.',
        '',
        '## Canvas notes',
        '',
        '- Two',
        '  1\\. lines \\*here\\*',
        '  \\# not a heading',
        // The connector's box sits between its ends, below the shape's top.
        '- Decide',
        '- then',
        '',
        'Note **one**.',
        '',
        `[Brief.pdf](assets/${pdfHash}-Brief.pdf)`,
        '',
        `![Map](assets/${pngHash}-Map.png)`,
        '',
        '- Ideas',
        `- [Clip.mp4](assets/${mp4Hash}-Clip.mp4)`,
        `- [file](assets/${mp3Hash}-file.mp3)`,
        '',
        'Shown in the page too.',
        '',
      ].join('\n'),
    );
  });

  it('links media that were not written as missing files, and leaves a page-mode page as its text', async () => {
    const { source, hashes } = await canvasWorkspace();
    const none = await entries(await exportToMarkdown(source, WS, { kind: 'page', pageId: BOARD, includeChildren: false }, { filesMode: 'none' }));
    expect(none.get('Board.md')).toContain(`![Map](missing:${hashes[0]})`);
    expect(none.get('Board.md')).toContain(`- [Clip.mp4](missing:${hashes[1]})`);

    const page = await canvasWorkspace({});
    const result = await exportToMarkdown(page.source, WS, { kind: 'page', pageId: BOARD, includeChildren: false });
    expect(result.kind === 'file' && result.fileName).toBe('Board.md');
    const text = result.kind === 'file' ? await result.blob.text() : '';
    expect(text).not.toContain('Canvas notes');
    expect(text.endsWith('Page body text.\n')).toBe(true);
  });
});
