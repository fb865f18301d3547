// @vitest-environment happy-dom
// Undoing the server agent's changes to a page from its review banner: the list, one undo, all, and a conflict
// that is asked about and forced.
import { act } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { WorkspaceRequestError } from '../../session/errors';
import { reactRootPerTest } from '../../testing/react-root';

type Answer = unknown | WorkspaceRequestError;
const calls: { path: string; body?: unknown }[] = [];
let answers: ((path: string, body: unknown) => Answer)[] = [];
vi.mock('../../session/connection', () => ({
  apiFetch: vi.fn(async (path: string, init: RequestInit = {}) => {
    const body = init.body ? JSON.parse(init.body as string) : undefined;
    calls.push(body === undefined ? { path } : { path, body });
    const answer = answers.find((pick) => pick(path, body) !== undefined)?.(path, body);
    if (answer instanceof WorkspaceRequestError) throw answer;
    return { json: async () => answer ?? {} };
  }),
  jsonBody: (value: unknown) => ({ headers: { 'content-type': 'application/json' }, body: JSON.stringify(value) }),
}));
vi.mock('../../ui/notice', () => ({ showErrorNotice: vi.fn(), showNotice: vi.fn() }));
import { showErrorNotice } from '../../ui/notice';
import { AgentChanges, UNDO_FAILED } from './agent-changes';

const root = reactRootPerTest();
const LIST = '/api/v1/workspaces/w1/activity?targetId=p1';
const ENTRIES = [
  { id: 'a1', summary: 'Edited Plan', createdAt: '2026-01-02T10:00:00Z', source: 'chat', undoable: true },
  { id: 'a2', summary: 'Renamed Plan', createdAt: '2026-01-02T11:00:00Z', tokenName: 'Laptop script', undoable: true },
  { id: 'a3', summary: 'Already undone', createdAt: '', undoneAt: '2026-01-03T00:00:00Z' },
  { id: 'a4', summary: 'Cannot be undone', createdAt: '', undoable: false },
];
const conflict = () => new WorkspaceRequestError('changed', 409, 'UNDO_CONFLICT');

async function mount() {
  root.render(<AgentChanges workspaceId="w1" pageId="p1" />);
  await act(async () => {});
}
const inPage = (text: string) => [...document.querySelectorAll<HTMLButtonElement>('button')].filter((item) => item.textContent === text);
const click = async (text: string, at = 0) => act(async () => inPage(text)[at].click());
const undoCalls = () => calls.filter((call) => call.path !== LIST);

beforeEach(() => {
  calls.length = 0;
  vi.mocked(showErrorNotice).mockClear();
  answers = [(path) => (path === LIST ? { items: ENTRIES } : undefined)];
});

describe('undoing agent changes to a page', () => {
  it('shows nothing when the page has no change left to undo', async () => {
    answers = [(path) => (path === LIST ? { items: ENTRIES.slice(2) } : undefined)];
    await mount();
    expect(inPage('Undo agent changes')).toEqual([]);
  });

  it('lists the undoable entries with their source, undoes one and reads the log again', async () => {
    await mount();
    await click('Undo agent changes');
    expect([...document.querySelectorAll('[data-agent-change]')].map((row) => row.getAttribute('data-agent-change'))).toEqual(['a1', 'a2']);
    expect(document.querySelector('[data-agent-change="a2"]')!.textContent).toContain('Laptop script');
    await click('Undo', 1);
    expect(undoCalls()).toEqual([{ path: '/api/v1/workspaces/w1/activity/a2/undo', body: {} }]);
    expect(calls.at(-1)!.path).toBe(LIST);
  });

  it.each([
    {
      name: 'one entry in conflict, forced',
      undo: async () => click('Undo', 0),
      answer: (path: string, body: { force?: boolean }) => (path.endsWith('/a1/undo') && !body.force ? conflict() : undefined),
      forced: { path: '/api/v1/workspaces/w1/activity/a1/undo', body: { force: true } },
    },
    {
      name: 'all, with the first failing in conflict: forced for it and those not run',
      undo: async () => click('Undo all'),
      answer: (path: string, body: { force?: boolean }) =>
        path.endsWith('/activity/undo') && !body.force ? { failed: [{ id: 'a1', code: 'UNDO_CONFLICT', message: 'changed' }], notRun: ['a2'] } : undefined,
      forced: { path: '/api/v1/workspaces/w1/activity/undo', body: { ids: ['a1', 'a2'], force: true } },
    },
  ])('$name', async ({ undo, answer, forced }) => {
    answers.unshift(answer as (path: string, body: unknown) => Answer);
    await mount();
    await click('Undo agent changes');
    await undo();
    expect(document.body.textContent).toContain('This page changed since. Undoing now may overwrite the newer change.');
    await click('Undo anyway');
    expect(undoCalls().at(-1)).toEqual(forced);
    expect(showErrorNotice).not.toHaveBeenCalled();
  });

  it.each([
    { name: 'a failure with a message', failure: new WorkspaceRequestError('Entry expired', 410), toast: 'Entry expired' },
    { name: 'a failure without one', failure: new WorkspaceRequestError('', 500), toast: UNDO_FAILED },
  ])('$name shows a toast', async ({ failure, toast }) => {
    answers.unshift((path) => (path.endsWith('/undo') ? failure : undefined));
    await mount();
    await click('Undo agent changes');
    await click('Undo', 0);
    expect(showErrorNotice).toHaveBeenCalledWith(toast);
  });
});
