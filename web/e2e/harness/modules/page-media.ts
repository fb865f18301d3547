// The figures of bench/page-media.sh: a page with a cover, an icon and stored images opened in the page view until
// everything is drawn, beside the same blobs as bare image elements; a page made from a large template, beside
// the template copy alone.
import { createElement } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { createDocManager, type DocManager } from '../../../src/documents/doc-manager';
import { createNode } from '../../../src/documents/tree-changes';
import { createPageTemplate } from '../../../src/documents/page-templates';
import { pageSchema, pageFragment, readPage, writeFragment } from '../../../src/editor/schema';
import { container, pageDoc } from '../../../src/editor/schema/builders';
import { templateCopy } from '../../../src/editor/edits/template-copy';
import { pageFileCallbacks } from '../../../src/files/page-files';
import { pageFileServices } from '../../../src/files/page-file-services';
import { localBlobSource } from '../../../src/files/blob-source';
import { PLAIN_BLOB_LIMIT } from '../../../src/model/blob-ref';
import type { LocalStoreHandle } from '../../../src/store/client/local-store';
import { probeLocalStore } from '../../../src/store/client/probe';
import { PageView } from '../../../src/navigation/page-screen/page-screen';
import { pageMediaCallbacks } from '../../../src/navigation/page-screen/page-media';
import { pageTemplateActions } from '../../../src/workspaces/page-templates';
import '../../../src/editor/editor.css';

let handle: LocalStoreHandle | null = null;
let root: Root | null = null;
let hashes: string[] = [];
let coverHash = '';

const frame = (): Promise<number> => new Promise((resolve) => requestAnimationFrame(() => resolve(performance.now())));

function mount(): HTMLElement {
  root?.unmount();
  root = null;
  const holder = document.getElementById('root')!;
  holder.innerHTML = '';
  const element = document.createElement('div');
  element.style.height = '800px';
  holder.appendChild(element);
  return element;
}

async function picture(seed: number): Promise<Blob> {
  const canvas = document.createElement('canvas');
  canvas.width = 320;
  canvas.height = 200;
  const draw = canvas.getContext('2d')!;
  draw.fillStyle = `hsl(${(seed * 37) % 360} 70% 55%)`;
  draw.fillRect(0, 0, 320, 200);
  draw.fillStyle = '#fff';
  draw.fillText(String(seed), 10, 20);
  return new Promise((resolve) => canvas.toBlob((blob) => resolve(blob!), 'image/png'));
}

/** Stores `count` distinct pictures and a cover picture. */
export async function prepare(count: number): Promise<void> {
  handle ??= (await probeLocalStore()).open();
  hashes = [];
  for (let i = 0; i < count; i++) hashes.push((await handle.store.putBlob(await picture(i))).hash);
  coverHash = (await handle.store.putBlob(await picture(count + 1))).hash;
}

const allLoaded = (holder: HTMLElement, selector: string, count: number) => {
  const images = [...holder.querySelectorAll<HTMLImageElement>(selector)];
  return images.length >= count && images.every((image) => image.complete && image.naturalWidth > 0);
};

/** Opens a page of the pictures, with its cover and icon, in the page view; ms until every picture is drawn. */
export async function openMediaPage(run: number): Promise<number> {
  const element = mount();
  const workspaceId = 'bench-media-' + run;
  const manager: DocManager = createDocManager({ store: handle!.store, workspaceId });
  const index = await manager.openIndex();
  createNode(index.doc, { id: 'media', kind: 'page', title: 'Pictures', icon: '🚀', parentId: null, userId: 'u', cover: { kind: 'blob', value: 'blob:' + coverHash, positionY: 50 } });
  const page = await manager.openPage('media');
  const blocks = hashes.map((hash, i) => container(pageSchema.nodes.image.create({ src: 'blob:' + hash, alt: 'picture ' + i })));
  writeFragment(pageFragment(page.doc), pageDoc(blocks), 'storage');
  const source = localBlobSource(handle!.store);
  const files = pageFileServices({
    workspaceId,
    syncs: false,
    store: handle!.store,
    source,
    queue: null,
    blobExists: null,
    uploadLimit: PLAIN_BLOB_LIMIT,
    notify: () => {},
    saveFile: async () => {},
    openSyncSettings: () => {},
  });
  const callbacks = {
    ...pageFileCallbacks({ putBlob: (file) => handle!.store.putBlob(file), source, maxBytes: PLAIN_BLOB_LIMIT, imagesOnly: false }),
    ...pageMediaCallbacks(),
    files,
  };
  const t0 = performance.now();
  root = createRoot(element);
  root.render(createElement(PageView, { manager, pageId: 'media', callbacks, header: { loadCover: files.watchBlob } }));
  for (;;) {
    const now = await frame();
    const cover = allLoaded(element, '[data-page-cover="blob"] img', 1);
    const icon = element.querySelector('[data-page-header] [data-icon-kind="emoji"]') !== null;
    if (cover && icon && allLoaded(element, 'img.media-image', hashes.length)) {
      root.unmount();
      root = null;
      index.release();
      page.release();
      manager.destroy();
      return now - t0;
    }
    if (now - t0 > 60000) throw new Error('the page was not drawn within a minute');
  }
}

/** The same stored pictures as bare image elements on object URLs; ms until every one is drawn. */
export async function bareImages(): Promise<number> {
  const element = mount();
  const urls: string[] = [];
  const t0 = performance.now();
  for (const hash of [coverHash, ...hashes]) {
    const blob = await handle!.store.getBlob(hash);
    const url = URL.createObjectURL(blob!);
    urls.push(url);
    const image = document.createElement('img');
    image.src = url;
    image.style.maxWidth = '100%';
    element.appendChild(image);
  }
  for (;;) {
    const now = await frame();
    if (allLoaded(element, 'img', hashes.length + 1)) {
      urls.forEach((url) => URL.revokeObjectURL(url));
      return now - t0;
    }
  }
}

/** A template of `count` paragraphs made into a page by `newPageFromTemplate`, beside `templateCopy` of it alone. */
export async function templateRuns(count: number, runs: number): Promise<{ page: number[]; copy: number[] }> {
  handle ??= (await probeLocalStore()).open();
  const manager = createDocManager({ store: handle.store, workspaceId: 'bench-templates' });
  const index = await manager.openIndex();
  const template = createPageTemplate(index.doc, { name: 'Standup {{date}}', userId: 'u' });
  const content = await manager.openPage(template.id);
  const blocks = Array.from({ length: count }, (_, i) => container(pageSchema.nodes.paragraph.create(null, pageSchema.text(`Line ${i} of {{date}}`))));
  writeFragment(pageFragment(content.doc), pageDoc(blocks), 'local');
  const actions = pageTemplateActions({ index: index.doc, docs: manager, userId: 'u', workspaceId: 'bench-templates' });
  const page: number[] = [];
  const copy: number[] = [];
  for (let i = 0; i < runs; i++) {
    let t0 = performance.now();
    await actions.newPageFromTemplate({ templateId: template.id, today: '2026-12-08' });
    page.push(performance.now() - t0);
    t0 = performance.now();
    templateCopy(readPage(content.doc), { today: '2026-12-08' });
    copy.push(performance.now() - t0);
  }
  content.release();
  index.release();
  manager.destroy();
  return { page, copy };
}
