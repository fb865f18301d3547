import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { fetchAs, signUpOnTestServer } from '../testing/test-server-people';
import { startTestServer, type TestServer } from '../../../tests/server/index.mjs';
import { WorkspaceRequestError } from '../session/errors';
import { memberErrorText } from './member-errors';
import {
  createServerWorkspace,
  deleteServerWorkspace,
  listServerWorkspaces,
  listWorkspaceMembers,
  renameServerWorkspace,
  setLinkPreviews,
  transferWorkspace,
} from './server-workspaces';

let server: TestServer;
const tokens: Record<string, string> = {};
const ids: Record<string, string> = {};

beforeAll(async () => {
  server = await startTestServer({ tls: false });
  for (const who of ['owner', 'member']) {
    ({ token: tokens[who], id: ids[who] } = await signUpOnTestServer(server, who + '@example.test', who));
  }
});
afterAll(() => server.close());
afterEach(() => vi.unstubAllGlobals());

/** The page's server client, reaching the test server as this person. */
function as(who: 'owner' | 'member') {
  vi.stubGlobal('fetch', fetchAs(server, tokens[who]));
}

const failure = (promise: Promise<unknown>) => promise.then(() => null, (error: unknown) => error as WorkspaceRequestError);

describe('the workspace calls against the test server', () => {
  it('create, list, rename and link previews, with the server refusing what it refuses', async () => {
    as('owner');
    expect(await createServerWorkspace({ id: 'w 1', name: 'Field Notes' })).toMatchObject({ id: 'w 1', name: 'Field Notes', role: 'owner' });
    expect((await failure(createServerWorkspace({ id: 'w 1', name: 'Again' })))?.status).toBe(409);
    await renameServerWorkspace('w 1', 'Field Work');
    await setLinkPreviews('w 1', false);
    expect((await listServerWorkspaces()).map((w) => [w.id, w.name, w.role])).toEqual([['w 1', 'Field Work', 'owner']]);
    expect(server.state.workspaces[0].linkPreviews).toBe(false);

    server.workspaces.setRole('w 1', ids.member, 'member');
    as('member');
    expect((await listServerWorkspaces()).map((w) => w.role)).toEqual(['member']);
    expect(memberErrorText(await failure(renameServerWorkspace('w 1', 'Mine')))).toBe("You can't do that in this workspace.");
    expect(memberErrorText(await failure(deleteServerWorkspace('w 1', 'Field Work')))).toBe("You can't do that in this workspace.");
  });

  it('hands ownership on and deletes by the typed name only', async () => {
    as('owner');
    await createServerWorkspace({ id: 'w2', name: 'Two' });
    server.workspaces.setRole('w2', ids.member, 'admin');
    expect((await listWorkspaceMembers('w2')).map((m) => [m.email, m.role])).toEqual([
      ['owner@example.test', 'owner'],
      ['member@example.test', 'admin'],
    ]);
    expect(memberErrorText(await failure(deleteServerWorkspace('w2', 'two')))).toBe("That isn't the workspace's name.");
    await transferWorkspace('w2', ids.member);
    expect(memberErrorText(await failure(transferWorkspace('w2', ids.member)))).toBe("You can't do that in this workspace.");
    as('member');
    await deleteServerWorkspace('w2', 'Two');
    expect(server.state.workspaces.some((w) => w.id === 'w2')).toBe(false);
  });

  // Last: the route answering an unknown role stays in place.
  it('refuses a list with an entry it cannot read', async () => {
    as('owner');
    server.route('GET', '/api/v1/workspaces', (ctx) => ctx.reply(200, [{ id: 'x', name: 'X', createdAt: 'now', role: 'editor' }]));
    await expect(listServerWorkspaces()).rejects.toThrow();
  });
});
