// Imports in Chromium for the benchmark: a generated archive of linked Markdown pages in folders with images,
// planned and imported into the real store (data worker, OPFS), then exported again; each beside the same work
// done by the libraries alone.
import { unzipSync, zipSync, strToU8 } from 'fflate';
import * as Y from 'yjs';
import { blocksToMarkdown, markdownToBlocks } from '../../../src/editor/convert';
import { readPage } from '../../../src/editor/schema';
import { indexDocName, pageDocName } from '../../../src/model/doc-name';
import { listNodes } from '../../../src/documents/tree-queries';
import type { LocalStoreHandle } from '../../../src/store/client/local-store';
import { probeLocalStore } from '../../../src/store/client/probe';
import { exportWorkspace } from '../../../src/transfer/export/export-workspace';
import { executeImportPlan, type ImportPhase } from '../../../src/transfer/import/execute-plan';
import { planImport } from '../../../src/transfer/import/plan-import';
import { ZipWriter } from '../../../src/transfer/zip-writer';

let handle: LocalStoreHandle | null = null;
let archive: Uint8Array | null = null;
let workspaceId = '';

async function opened(): Promise<LocalStoreHandle> {
  if (handle) return handle;
  handle = (await probeLocalStore()).open();
  while (handle.startup().phase !== 'ready') {
    if (handle.startup().phase === 'failed') throw new Error('the store did not open');
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  return handle;
}

/** A small PNG per image, different bytes each. */
function png(i: number): Uint8Array {
  const data = new Uint8Array(2048);
  data.set([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  for (let j = 8; j < data.length; j++) data[j] = (i * 131 + j * 7) & 0xff;
  return data;
}

/** `pages` pages in 20 folders, each linking the next and showing one of `images` images; answers the archive size. */
export function generate(pages: number, images: number): number {
  const zip = new ZipWriter();
  const folder = (i: number) => `Area ${i % 20}`;
  for (let i = 0; i < pages; i++) {
    const next = (i + 1) % pages;
    const body = [
      `# Page ${i}`,
      '',
      `Notes on topic ${i}, see [page ${next}](../${encodeURIComponent(folder(next))}/Page%20${next}.md).`,
      '',
      `![figure](../images/img-${i % images}.png)`,
      '',
      ...Array.from({ length: 8 }, (_, k) => `- point ${k} of page ${i} with **bold** and \`code\``),
    ].join('\n');
    zip.add(`${folder(i)}/Page ${i}.md`, body);
  }
  for (let i = 0; i < images; i++) zip.add(`images/img-${i}.png`, png(i));
  archive = zip.finish();
  return archive.length;
}

function longTasks(): { stop(): number } {
  let longest = 0;
  const observer = new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) longest = Math.max(longest, entry.duration);
  });
  observer.observe({ type: 'longtask', buffered: false });
  return {
    stop() {
      observer.disconnect();
      return longest;
    },
  };
}

export async function importArchive() {
  if (!archive) throw new Error('generate first');
  const { store } = await opened();
  const file = { path: 'Bench.zip', size: archive.length, bytes: async () => archive! };
  const tasks = longTasks();
  let t = performance.now();
  const plan = await planImport('markdown', [file]);
  const planMs = performance.now() - t;
  const phases: Record<string, number> = {};
  let phase: ImportPhase | null = null;
  let phaseStart = 0;
  t = performance.now();
  workspaceId = 'bench-import';
  const result = await executeImportPlan(store, plan, { kind: 'new-workspace', workspaceId }, {
    userId: 'bench',
    onProgress: (progress) => {
      if (progress.phase === phase) return;
      const now = performance.now();
      if (phase) phases[phase] = now - phaseStart;
      phase = progress.phase;
      phaseStart = now;
    },
  });
  if (phase) phases[phase] = performance.now() - phaseStart;
  const totalMs = performance.now() - t;
  const longestTaskMs = tasks.stop();
  const index = await store.loadDoc(indexDocName(workspaceId));
  return { planMs, phases, totalMs, longestTaskMs, indexBytes: index?.length ?? 0, pages: result.pages, files: result.files };
}

/** fflate's unzipSync of the archive and markdownToBlocks of its Markdown files, nothing else. */
export function baselineImport() {
  if (!archive) throw new Error('generate first');
  const t = performance.now();
  const entries = unzipSync(archive);
  const decoder = new TextDecoder();
  for (const [path, data] of Object.entries(entries)) if (path.endsWith('.md')) markdownToBlocks(decoder.decode(data));
  return { ms: performance.now() - t };
}

export async function exportImported() {
  const { store } = await opened();
  const docs = { flush: async () => true } as unknown as Parameters<typeof exportWorkspace>[0]['docs'];
  const t = performance.now();
  const result = await exportWorkspace({ store, docs, workspaceId, synced: false, scope: { kind: 'workspace', workspaceId } });
  const ms = performance.now() - t;
  if (result.kind !== 'file') throw new Error('no archive');
  return { ms, bytes: result.blob.size };
}

/** blocksToMarkdown of the imported pages and fflate zipping of the Markdown, nothing else. */
export async function baselineExport() {
  const { store } = await opened();
  const index = new Y.Doc();
  Y.applyUpdate(index, (await store.loadDoc(indexDocName(workspaceId)))!);
  const states: Uint8Array[] = [];
  for (const node of listNodes(index)) {
    if (node.kind !== 'page') continue;
    const state = await store.loadDoc(pageDocName(workspaceId, node.id));
    if (state) states.push(state);
  }
  const t = performance.now();
  const files: Record<string, Uint8Array> = {};
  states.forEach((state, i) => {
    const doc = new Y.Doc();
    Y.applyUpdate(doc, state);
    files[`p${i}.md`] = strToU8(blocksToMarkdown(readPage(doc)));
  });
  zipSync(files, { level: 6 });
  return { ms: performance.now() - t };
}
