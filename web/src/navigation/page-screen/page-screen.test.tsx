// @vitest-environment happy-dom
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { createDocManager, type DocManager } from '../../documents/doc-manager';
import { FakeStore } from '../../documents/testing/fake-store';
import { createNode } from '../../documents/tree-changes';
import { nodesMap } from '../../documents/node-record';
import { PageView, PAGE_LOAD_FAILED, UNTITLED } from './page-screen';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root;
let element: HTMLElement;
let manager: DocManager;
let store: FakeStore;
beforeEach(() => {
  element = document.createElement('div');
  document.body.appendChild(element);
  root = createRoot(element);
  store = new FakeStore();
  manager = createDocManager({ store, workspaceId: 'w1', createChannel: () => null, lifecycle: false });
});
afterEach(() => {
  act(() => root.unmount());
  element.remove();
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
    act(() => root.render(<PageView manager={manager} pageId="p1" />));
    await until(() => element.querySelector('.page-editor') !== null);
    expect(element.querySelector('[data-page-title]')?.textContent).toBe('Plans');
    act(() => void index.doc.transact(() => (nodesMap(index.doc).get('p1') as import('yjs').Map<unknown>).set('title', 'Renamed')));
    await until(() => element.querySelector('[data-page-title]')?.textContent === 'Renamed');
    index.release();
  });

  it('calls a page without a title "Untitled"', async () => {
    act(() => root.render(<PageView manager={manager} pageId="nothing-yet" />));
    await until(() => element.querySelector('.page-editor') !== null);
    expect(element.querySelector('[data-page-title]')?.textContent).toBe(UNTITLED);
  });

  it('says so when the page cannot be loaded', async () => {
    store.failLoads = 2;
    act(() => root.render(<PageView manager={manager} pageId="p1" />));
    await until(() => element.querySelector('[role="alert"]') !== null);
    expect(element.querySelector('[role="alert"]')?.textContent).toBe(PAGE_LOAD_FAILED);
  });
});
