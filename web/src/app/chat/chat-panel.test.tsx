// @vitest-environment happy-dom
// The chat panel over a real opened workspace with a scripted AI: sending with Enter, the answer as it streams,
// stopping, the error texts, the quick prompts, the thread list, attachments, and a delete confirmation.
import { act } from 'react';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { createMemoryHistory, createRootRoute, createRoute, createRouter, RouterProvider, type AnyRouter } from '@tanstack/react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ChatOptions } from '../../assistant/ai-client';
import type { ChatRequest, ChatStreamEvent } from '../../assistant/ai-shapes';
import type { ActivityStep } from '../../agent/agent-context';
import { formatDocName } from '../../model/doc-name';
import { holdActivityQueue, type PlayedActivity } from '../../workspaces/activity/activity-queue';
import { AiRequestError } from '../../assistant/ai-errors';
import { loadThreads } from '../../chat/thread-store';
import { createNode } from '../../documents/tree-changes';
import { getNode, listNodes } from '../../documents/tree-queries';
import { pageFragment } from '../../editor/schema/fragment';
import { createWorkspaceRegistry } from '../../documents/workspace-registry';
import { AI_CONFIG_KEY } from '../../model/names/storage-keys';
import { nodesMap, settingsMap } from '../../model/node-record';
import { SERVER_INFO_KEY } from '../../session/use-session';
import type { LocalStoreHandle } from '../../store/client/local-store';
import { MemoryStore } from '../../store/memory/memory-store';
import { reactRootPerTest } from '../../testing/react-root';
import { openWorkspace } from '../../workspaces/open-workspace';
import { StoreProvider } from '../../workspaces/store-context';
import { WorkspaceValueProvider, type WorkspaceValue } from '../../workspaces/workspace-provider';
import { ChatPanel, type ChatPanelProps } from './chat-panel';
import { ChatRuntimeProvider, type ChatRuntime } from './chat-runtime';

const root = reactRootPerTest();
let count = 0;
let cleanup: (() => void) | null = null;

/** An answer the test writes event by event; an abort ends it as the client would, quietly. */
class ScriptedAnswer {
  readonly requests: ChatRequest[] = [];
  private queue: (ChatStreamEvent | Error | null)[] = [];
  private wake: (() => void) | null = null;
  push(...events: (ChatStreamEvent | Error | null)[]) {
    this.queue.push(...events);
    this.wake?.();
  }
  async *stream(request: ChatRequest, signal: AbortSignal): AsyncIterable<ChatStreamEvent> {
    this.requests.push(request);
    signal.addEventListener('abort', () => this.wake?.());
    for (;;) {
      if (signal.aborted) return;
      const next = this.queue.shift();
      if (next === undefined) {
        await new Promise<void>((resolve) => (this.wake = resolve));
        continue;
      }
      if (next === null) return;
      if (next instanceof Error) throw next;
      yield next;
    }
  }
}

let answer: ScriptedAnswer;
let turnOptions: ChatOptions | undefined;

async function mount(props: Partial<ChatPanelProps> = {}, { aiOn = true } = {}) {
  const ws = 'chat' + ++count;
  if (aiOn) localStorage.setItem(AI_CONFIG_KEY, JSON.stringify({ enabled: true, protocol: 'openai-compatible', baseUrl: 'http://127.0.0.1:11434/v1', model: 'llama3.2', source: 'device' }));
  const store = new MemoryStore();
  const registry = createWorkspaceRegistry(store, { withLock: (_: string, work: () => Promise<unknown>) => work() } as never);
  await registry.addWorkspace({ id: ws, name: 'Notes', createdAt: 1 });
  const opened = await openWorkspace(store, registry, ws);
  if (opened.state.kind !== 'ready') throw new Error('workspace did not open');
  const workspace: WorkspaceValue = opened.state.value;
  cleanup = () => opened.close();
  createNode(workspace.indexDoc, { id: 'plan', kind: 'page', title: 'Plan', parentId: null, userId: workspace.userId });
  createNode(workspace.indexDoc, { id: 'secret', kind: 'page', title: 'Secret', parentId: null, userId: workspace.userId });
  workspace.indexDoc.transact(() => nodesMap(workspace.indexDoc).get('secret')!.set('encrypted', true));

  answer = new ScriptedAnswer();
  const runtime: ChatRuntime = {
    stream: (options, request, signal) => {
      turnOptions = options;
      return answer.stream(request, signal);
    },
    summarize: async () => 'summary',
  };
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  client.setQueryData(SERVER_INFO_KEY, null);
  const rootRoute = createRootRoute();
  const at = (path: string) => createRoute({ getParentRoute: () => rootRoute, path, component: () => <p data-at={path} /> });
  const panelRoute = createRoute({ getParentRoute: () => rootRoute, path: '/w/$workspaceId/chat', component: () => <ChatPanel variant="page" {...props} /> });
  const router: AnyRouter = createRouter({
    history: createMemoryHistory({ initialEntries: ['/w/' + ws + '/chat'] }),
    routeTree: rootRoute.addChildren([panelRoute, at('/w/$workspaceId/settings/$section'), at('/w/$workspaceId/p/$pageId')]),
  });
  await act(() => router.load());
  root.render(
    <QueryClientProvider client={client}>
      <StoreProvider value={{ ctx: { store } as unknown as LocalStoreHandle, workspaces: registry }}>
        <WorkspaceValueProvider value={workspace}>
          <ChatRuntimeProvider value={runtime}>
            <RouterProvider router={router} />
          </ChatRuntimeProvider>
        </WorkspaceValueProvider>
      </StoreProvider>
    </QueryClientProvider>,
  );
  await act(async () => {});
  return { ws, workspace, router };
}

beforeEach(() => localStorage.clear());
afterEach(() => {
  cleanup?.();
  cleanup = null;
});

const field = () => document.querySelector<HTMLTextAreaElement>('textarea[aria-label="Ask about your notes…"]')!;
const buttons = () => [...document.querySelectorAll<HTMLButtonElement>('button')];
const button = (text: string) => buttons().find((item) => item.textContent === text || item.getAttribute('aria-label') === text);
const click = (text: string) => act(async () => button(text)!.click());
const answers = () => [...document.querySelectorAll<HTMLElement>('[data-message="assistant"]')];
const lastAnswer = () => answers().at(-1)!;
const settled = (check: () => void) => vi.waitFor(check, { timeout: 10_000 });
const flush = () => act(async () => {});
const feed = (...events: (ChatStreamEvent | Error | null)[]) => act(async () => answer.push(...events));

async function type(text: string) {
  const setter = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value')!.set!;
  await act(async () => {
    setter.call(field(), text);
    field().dispatchEvent(new Event('input', { bubbles: true }));
  });
}

async function press(key: string, init: KeyboardEventInit = {}) {
  await act(async () => {
    field().dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...init }));
  });
}

async function send(text: string) {
  await type(text);
  await press('Enter');
}

describe('the chat panel', () => {
  it('sends with Enter, shows Thinking… then the streamed answer, and stores the thread at the finish', async () => {
    const { ws } = await mount();
    expect(document.querySelector('[data-mode]')!.textContent).toBe('Device · llama3.2');
    await type('Plan my week');
    await press('Enter', { shiftKey: true });
    expect(answer.requests).toHaveLength(0);
    await press('Enter');
    expect(field().value).toBe('');
    expect(document.querySelector('[data-message="user"]')!.textContent).toBe('Plan my week');
    await settled(() => expect(lastAnswer().textContent).toContain('Thinking…'));
    expect(button('Stop')).toBeTruthy();
    await feed({ type: 'text-delta', text: 'Here is **the** plan' });
    await settled(() => expect(lastAnswer().querySelector('strong')?.textContent).toBe('the'));
    await feed({ type: 'finish', model: 'llama3.2', finishReason: 'stop' });
    await settled(() => expect(button('Send')).toBeTruthy());
    expect(document.querySelector('h2')!.textContent).toBe('Plan my week');
    expect(loadThreads(ws)[0]!.messages.map((m) => m.content)).toEqual(['Plan my week', 'Here is **the** plan']);
    expect(answer.requests[0]!.messages).toEqual([{ role: 'user', content: 'Plan my week', source: 'typed' }]);
  });

  it('stops the answer with the stop button, keeping what came', async () => {
    const { ws } = await mount();
    await send('Long answer please');
    await feed({ type: 'text-delta', text: 'Part one' });
    await settled(() => expect(lastAnswer().textContent).toContain('Part one'));
    await click('Stop');
    await settled(() => expect(button('Send')).toBeTruthy());
    expect(lastAnswer().querySelector('[role="alert"]')).toBeNull();
    expect(loadThreads(ws)[0]!.messages.at(-1)!.content).toBe('Part one');
  });

  it.each<[string, (ChatStreamEvent | Error)[], string]>([
    ['an error event', [{ type: 'error', message: 'The connection to the server was lost before the answer finished.' }], 'The connection to the server was lost before the answer finished.'],
    ['a thrown failure with a code', [new AiRequestError('busy', 429, 'AI_DISABLED')], 'AI is switched off on this server for now. Try again later.'],
    ['the step limit', [{ type: 'finish', model: 'm', finishReason: 'tool-calls' }], 'Stopped after reaching the tool step limit. Send a follow-up message to continue.'],
  ])('shows %s in red under the answer', async (_, events, text) => {
    await mount();
    await send('Go');
    await feed(...events);
    await settled(() => expect(lastAnswer().querySelector('[role="alert"]')?.textContent).toBe(text));
  });

  it('asks to connect a provider when AI is off, and opens the AI settings', async () => {
    const { router, ws } = await mount({}, { aiOn: false });
    expect(document.querySelector('[role="status"]')!.textContent).toContain('Connect an AI provider');
    expect(field()).toBeNull();
    await click('Open AI settings');
    await settled(() => expect(router.state.location.pathname).toBe(`/w/${ws}/settings/ai`));
  });

  it('offers the quick prompts of an empty thread and sends the chosen one', async () => {
    await mount({ blockContext: { requestId: 1, pageId: 'plan', pageTitle: 'Plan', blockCount: 2, markdown: ' - a\n- b ' } });
    expect(document.querySelector('[data-selection]')!.textContent).toContain('2 selected blocks · Plan');
    await click('Improve writing');
    await settled(() => expect(answer.requests).toHaveLength(1));
    expect(answer.requests[0]!.messages[0]!.content).toBe('Improve the clarity and flow of the selected blocks.');
    expect(answer.requests[0]!.contextSelection).toEqual({ pageId: 'plan', pageTitle: 'Plan', blockCount: 2, markdown: '- a\n- b' });
    await feed(null);
  });

  it('attaches pages but never an encrypted one, and sends them with the turn', async () => {
    await mount();
    await click('Attach workspace pages as context');
    const pick = (id: string) => document.querySelector<HTMLButtonElement>(`[data-pick="${id}"]`)!;
    expect(pick('secret').disabled).toBe(true);
    await act(async () => pick('plan').click());
    expect(document.querySelector('[data-attached="plan"]')!.textContent).toContain('Plan');
    await send('What is in it?');
    await settled(() => expect(answer.requests).toHaveLength(1));
    expect(answer.requests[0]!.contextPageIds).toEqual(['plan']);
    await feed(null);
  });

  it('lists the threads, switches between them and deletes one', async () => {
    const { ws } = await mount();
    await send('First question');
    await feed({ type: 'text-delta', text: 'One' }, null);
    await settled(() => expect(button('Send')).toBeTruthy());
    await click('New chat');
    await send('Second question');
    await feed({ type: 'text-delta', text: 'Two' }, null);
    await settled(() => expect(button('Send')).toBeTruthy());
    await click('Chat history');
    const listed = () => [...document.querySelectorAll('[data-thread]')].map((item) => item.querySelector('span')!.textContent);
    expect(listed()).toEqual(['Second question', 'First question']);
    expect(document.querySelector('[role="region"]')!.textContent).toContain('Stored locally on this device for this workspace.');
    await act(async () => document.querySelector<HTMLButtonElement>('[data-thread] + [data-thread] button')!.click());
    expect(document.querySelector('h2')!.textContent).toBe('First question');
    await click('Chat history');
    await act(async () => document.querySelector<HTMLButtonElement>('[data-thread] button[aria-label="Delete chat"]')!.click());
    expect(loadThreads(ws).map((thread) => thread.title)).toEqual(['First question']);
  });

  it('confirms a delete by trashing the item itself, then sends the follow-up', async () => {
    const { workspace } = await mount();
    await send('Delete the plan');
    await feed(
      { type: 'tool-call', toolCallId: 'c1', toolName: 'delete_node', input: { nodeId: 'plan' } },
      { type: 'tool-result', toolCallId: 'c1', toolName: 'delete_node', output: { ok: true, kind: 'delete_confirmation', status: 'awaiting_user_confirmation', nodeId: 'plan', nodeKind: 'page', title: 'Plan', path: ['Plan'], descendantCount: 0 } },
      { type: 'text-delta', text: 'Please confirm.' },
      null,
    );
    await settled(() => expect(document.querySelector('[data-confirmation-card]')?.getAttribute('data-status')).toBe('pending'));
    expect(document.querySelector('[data-tool-call="c1"] button')!.textContent).toBe('Confirmation needed: Plan');
    await click('Move page “Plan” to Trash');
    const dialog = document.querySelector('[role="dialog"]')!;
    expect(dialog.textContent).toContain('“Plan” will be moved to Trash. You can restore it from Trash later. Once confirmed, AI will continue.');
    await click('Move to Trash');
    await settled(() => expect(answer.requests).toHaveLength(2));
    expect(getNode(workspace.indexDoc, 'plan')!.trashedAt).toBeTypeOf('number');
    expect(document.querySelector('[data-confirmation-card]')!.getAttribute('data-status')).toBe('confirmed');
    expect(answer.requests[1]!.messages.at(-1)).toEqual({ role: 'user', content: 'Confirmed: moved page “Plan” to Trash. Please continue.', source: 'follow_up' });
    await feed(null);
    await flush();
  });

  it('saves an answer as an unreviewed AI page in the Inbox, titled from its first line', async () => {
    const { workspace } = await mount();
    createNode(workspace.indexDoc, { id: 'inbox', kind: 'folder', title: 'Inbox', parentId: null, userId: workspace.userId });
    workspace.indexDoc.transact(() => settingsMap(workspace.indexDoc).set('inboxFolderId', 'inbox'));
    await send('Plan?');
    await feed({ type: 'text-delta', text: '# The plan\n\n- one\n- two' }, { type: 'finish', model: 'llama3.2', finishReason: 'stop' });
    await settled(() => expect(button('Save to Inbox')).toBeTruthy());
    await click('Save to Inbox');
    await settled(() => expect(listNodes(workspace.indexDoc).some((node) => node.parentId === 'inbox')).toBe(true));
    const saved = listNodes(workspace.indexDoc).find((node) => node.parentId === 'inbox')!;
    expect([saved.title, saved.origin]).toEqual(['The plan', { by: 'ai', model: 'llama3.2', reviewed: false }]);
    const handle = await workspace.docs.openPage(saved.id);
    expect(pageFragment(handle.doc).toString()).toContain('two');
    handle.release();
  });

  it("undoes a rename from its change card, marks it reverted, and reapplies it", async () => {
    const { workspace, ws } = await mount();
    await send('Rename the plan');
    await feed(
      { type: 'tool-call', toolCallId: 'r1', toolName: 'rename_node', input: { nodeId: 'plan', title: 'Roadmap' } },
      { type: 'tool-result', toolCallId: 'r1', toolName: 'rename_node', output: { ok: true, pageId: 'plan', title: 'Roadmap', beforeTitle: 'Plan' } },
      null,
    );
    await settled(() => expect(document.querySelector('[data-change-card="rename"]')).toBeTruthy());
    const card = () => document.querySelector('[data-change-card="rename"]')!;
    expect(card().textContent).toContain('Renamed to “Roadmap”');
    expect(card().textContent).toContain('Made in this browser: use Undo in the editor');
    await click('Undo');
    await settled(() => expect(card().textContent).toContain('Reverted'));
    expect(getNode(workspace.indexDoc, 'plan')!.title).toBe('Plan');
    expect(loadThreads(ws)[0]!.messages.at(-1)!.toolCalls![0]!.change!.reverted).toBe(true);
    await click('Reapply');
    await settled(() => expect(getNode(workspace.indexDoc, 'plan')!.title).toBe('Roadmap'));
  });

  it('lists the changed cells of a row edit and says it was done without asking', async () => {
    await mount();
    await send('Mark it done');
    await feed(
      {
        type: 'tool-result',
        toolCallId: 'e1',
        toolName: 'update_database_row',
        output: {
          ok: true,
          kind: 'row_edit',
          dbId: 'db',
          rowId: 'r1',
          title: 'Ship it',
          beforeTitle: 'Ship',
          before: { Done: false, Tags: ['a'], Notes: 'x' },
          after: { Done: true, Tags: ['a', 'urgent'], Notes: '' },
          createdOptions: ['urgent'],
          summary: 'Updated row “Ship it”',
          doneWithoutAsking: { reason: 'quote', quote: 'just do it please' },
          madeInBrowser: true,
        },
      },
      null,
    );
    await settled(() => expect(document.querySelector('[data-result-card="row_edit"]')).toBeTruthy());
    const card = document.querySelector('[data-result-card="row_edit"]')!;
    expect([...card.querySelectorAll('[data-cell]')].map((cell) => cell.textContent)).toEqual(['Done: checked', 'Tags: a, urgent(new option)', 'Notes: empty']);
    expect(card.textContent).toContain('Ship → Ship it');
    expect(card.textContent).toContain('Done without asking, as you said: “just do it please”');
    expect(card.querySelector('a')!.getAttribute('href')).toMatch(/\/d\/db\/r\/r1$/);
  });

  it('shows an answer with a hostile link and markup as text only', async () => {
    await mount();
    await send('Links?');
    await feed({ type: 'text-delta', text: '<img src=x onerror=alert(1)> [click](javascript:alert(1)) [site](https://example.com) [gone](qb:page:nowhere)' }, null);
    await settled(() => expect(lastAnswer().textContent).toContain('click'));
    const view = lastAnswer();
    expect(view.querySelector('img')).toBeNull();
    expect([...view.querySelectorAll('a')].map((link) => [link.getAttribute('href'), link.getAttribute('rel')])).toEqual([['https://example.com', 'noopener noreferrer']]);
    expect(view.querySelector('[data-page-chip="missing"]')!.textContent).toBe('gone');
  });
});

describe("the agent's activity", () => {
  it("goes from the turn's tools to this tab's open views of the changed page only", async () => {
    const { ws, workspace } = await mount();
    const plan = holdActivityQueue(formatDocName({ kind: 'page', workspaceId: ws, id: 'plan' }));
    const played: PlayedActivity[] = [];
    plan.queue.attach({ play: (message) => played.push(message) });
    await send('Tidy the plan');
    await settled(() => expect(turnOptions?.notifyActivity).toBeTypeOf('function'));
    const notify = turnOptions!.notifyActivity as (pageId: string, steps: ActivityStep[]) => void;
    notify('plan', [{ k: 'change', blocks: ['b1'] }, { k: 'change', blocks: ['b2'] }]);
    notify('secret', [{ k: 'insert', blocks: ['b3'] }]);
    notify('plan', []);
    plan.release();
    await feed({ type: 'finish', model: 'm', finishReason: 'stop' });
    expect(played).toEqual([{ v: 1, t: 'agent-activity', key: 'chat:' + workspace.userId, label: 'Norvane AI', steps: [{ k: 'change', blocks: ['b1', 'b2'] }] }]);
  });
});
