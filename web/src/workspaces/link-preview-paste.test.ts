// @vitest-environment happy-dom
import { EditorView } from '@tiptap/pm/view';
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { startTestServer, type TestServer } from '../../../tests/server/index.mjs';
import { createEditorState } from '../editor/core/create-editor';
import { attachEditorMenus } from '../editor/menus/editor-menus';
import { doc, p } from '../editor/schema/test-notation';
import { prepareEditorDom } from '../testing/editor-dom';
import { fetchAs, signUpOnTestServer } from '../testing/test-server-people';
import { createLinkPreview, type PreviewConditions } from './link-preview';

prepareEditorDom();

let server: TestServer;
let token: string;
const OPEN: PreviewConditions = { synced: true, serverOffers: true, switchedOn: true, role: 'owner', sealed: false };

beforeAll(async () => {
  server = await startTestServer({ tls: false, origins: [location.origin] });
  const person = await signUpOnTestServer(server, 'paster@example.test');
  token = person.token;
  server.state.workspaces.push({ id: 'w1', name: 'Notes', ownerId: person.id, members: [{ userId: person.id, role: 'owner' }], createdAt: new Date(0).toISOString(), files: [] });
  server.state.previews.set('https://news.example.com/story', { title: 'The story', description: 'What happened' });
});
afterAll(() => server.close());

let teardown: (() => void) | null = null;
afterEach(() => {
  teardown?.();
  teardown = null;
  vi.unstubAllGlobals();
  document.body.replaceChildren();
});

/** An editor on an empty page with its menus, asking the test server for previews under these conditions. */
function pageEditor(conditions: Partial<PreviewConditions> = {}) {
  vi.stubGlobal('fetch', fetchAs(server, token));
  const linkPreview = createLinkPreview({ workspaceId: 'w1', conditions: () => ({ ...OPEN, ...conditions }), storePicture: async () => 'blob:' + 'a'.repeat(64) });
  const view = new EditorView(document.body.appendChild(document.createElement('div')), { state: createEditorState(doc(p('')), { callbacks: { linkPreview } }) });
  const detach = attachEditorMenus(view);
  teardown = () => {
    detach();
    view.destroy();
  };
  return view;
}

/** A lone address pasted at the caret, then "Card" chosen from the "Paste as" menu. */
function pasteAsCard(view: EditorView, url: string): void {
  const clipboardData = new DataTransfer();
  clipboardData.setData('text/plain', url);
  view.dom.dispatchEvent(new ClipboardEvent('paste', { clipboardData, bubbles: true, cancelable: true }));
  const card = [...document.querySelectorAll<HTMLElement>('[role="listbox"][aria-label="Paste as"] [role="option"]')].find((option) => option.textContent?.startsWith('Card'));
  expect(card, 'the "Paste as" menu offers "Card"').toBeDefined();
  card!.click();
}

const bookmarkOf = (view: EditorView) => {
  let attrs: Record<string, unknown> | null = null;
  view.state.doc.descendants((node) => {
    if (node.type.name === 'bookmark') attrs = node.attrs;
  });
  return attrs as Record<string, unknown> | null;
};
const previewRequests = () => server.requests.filter((request) => request.path.endsWith('/link-preview')).length;

describe('a bookmark made from a pasted link', () => {
  it('asks the server for its preview and shows it', async () => {
    const view = pageEditor();
    pasteAsCard(view, 'https://news.example.com/story');
    expect(bookmarkOf(view)).toMatchObject({ url: 'https://news.example.com/story' });
    await vi.waitFor(() => expect(bookmarkOf(view)).toMatchObject({ title: 'The story', description: 'What happened' }));
    expect(view.dom.querySelector('.media-bookmark-title')?.textContent).toBe('The story');
  });

  it.each<[string, Partial<PreviewConditions>]>([
    ['previews switched off', { switchedOn: false }],
    ['a sealed page', { sealed: true }],
  ])('asks nothing with %s, showing the host', async (_case, conditions) => {
    const before = previewRequests();
    const view = pageEditor(conditions);
    pasteAsCard(view, 'https://www.news.example.com/story');
    expect(bookmarkOf(view)).toMatchObject({ url: 'https://www.news.example.com/story', title: null });
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(previewRequests()).toBe(before);
    expect(view.dom.querySelector('.media-bookmark-title')?.textContent).toBe('news.example.com');
  });
});
