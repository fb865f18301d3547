// @vitest-environment happy-dom
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { reactRootPerTest } from '../../testing/react-root';
import { createDocManager, type DocManager } from '../../documents/doc-manager';
import { FakeStore } from '../../documents/testing/fake-store';
import { createNode } from '../../documents/tree-changes';
import { nodesMap } from '../../model/node-record';
import { PageView, PAGE_LOAD_FAILED, UNTITLED } from './page-screen';

const mount = reactRootPerTest();
let manager: DocManager;
let store: FakeStore;
beforeEach(() => {
  store = new FakeStore();
  manager = createDocManager({ store, workspaceId: 'w1', createChannel: () => null, lifecycle: false });
});
afterEach(() => {
  manager.destroy();
});

/** Waits for the condition while React and the manager settle. */
async function until(check: () => boolean): Promise<void> {
  for (let i = 0; i < 100 && !check(); i++) await act(() => new Promise((resolve) => setTimeout(resolve, 5)));
  expect(check()).toBe(true);
}

describe('the page screen', () => {
  it("shows the page's title from the index and the editor on its content, following renames", async () => {
    const index = await manager.openIndex();
    createNode(index.doc, { id: 'p1', kind: 'page', title: 'Plans', parentId: null, userId: 'u' });
    mount.render(<PageView manager={manager} pageId="p1" />);
    await until(() => mount.container.querySelector('.page-editor') !== null);
    expect(mount.container.querySelector('[data-page-title]')?.textContent).toBe('Plans');
    act(() => void index.doc.transact(() => (nodesMap(index.doc).get('p1') as import('yjs').Map<unknown>).set('title', 'Renamed')));
    await until(() => mount.container.querySelector('[data-page-title]')?.textContent === 'Renamed');
    index.release();
  });

  it('shows "Untitled" as the placeholder of a page without a title', async () => {
    mount.render(<PageView manager={manager} pageId="nothing-yet" />);
    await until(() => mount.container.querySelector('.page-editor') !== null);
    const title = mount.container.querySelector('[data-page-title]');
    expect(title?.textContent).toBe('');
    expect(title?.getAttribute('data-placeholder')).toBe(UNTITLED);
  });

  it('draws its page actions once the page exists, and its footer only while it is outside the trash', async () => {
    const index = await manager.openIndex();
    const footer = () => mount.container.querySelector('[data-footer]');
    const menu = () => mount.container.querySelector('[data-page-menu]');
    mount.render(<PageView manager={manager} pageId="p1" footer={<p data-footer="" />} titleActions={<button data-page-menu="" />} />);
    await until(() => mount.container.querySelector('.page-editor') !== null);
    expect([footer(), menu()]).toEqual([null, null]);
    act(() => createNode(index.doc, { id: 'p1', kind: 'page', title: 'Plans', parentId: null, userId: 'u' }));
    await until(() => footer() !== null && menu() !== null);
    act(() => void index.doc.transact(() => (nodesMap(index.doc).get('p1') as import('yjs').Map<unknown>).set('trashedAt', 1)));
    await until(() => footer() === null);
    expect(menu()).not.toBeNull();
    index.release();
  });

  it("draws a row's parts under the header and over the body in page mode, and neither on the canvas", async () => {
    const parts = { rowProperties: <p data-row-slot="" />, bodyTop: (doc: import('yjs').Doc) => <p data-body-top={doc.guid} /> };
    mount.render(<PageView manager={manager} pageId="r1" {...parts} />);
    await until(() => mount.container.querySelector('.page-editor') !== null);
    const order = [...mount.container.querySelectorAll('[data-page-title], [data-row-slot], [data-body-top], .page-editor')].map((element) =>
      element.matches('.page-editor') ? 'editor' : element.matches('[data-page-title]') ? 'title' : element.matches('[data-row-slot]') ? 'properties' : 'templates',
    );
    expect(order).toEqual(['title', 'properties', 'templates', 'editor']);
    mount.render(<PageView manager={manager} pageId="r1" mode="canvas" canvas={() => <div data-canvas="" />} {...parts} />);
    await until(() => mount.container.querySelector('[data-canvas]') !== null);
    expect(mount.container.querySelector('[data-row-slot], [data-body-top]')).toBeNull();
  });

  it('says so when the page cannot be loaded', async () => {
    store.failLoads = 2;
    mount.render(<PageView manager={manager} pageId="p1" />);
    await until(() => mount.container.querySelector('[role="alert"]') !== null);
    expect(mount.container.querySelector('[role="alert"]')?.textContent).toBe(PAGE_LOAD_FAILED);
  });
});
