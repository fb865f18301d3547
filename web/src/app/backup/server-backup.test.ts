import { afterAll, beforeAll, afterEach, describe, expect, it, vi } from 'vitest';
import { fetchAs, signUpOnTestServer } from '../../testing/test-server-people';
import { startTestServer, type TestServer } from '../../../../tests/server/index.mjs';
import { apiFetch } from '../../session/connection';
import { WorkspaceRequestError } from '../../session/errors';
import { dispositionFileName, serverBackupExport } from './server-backup';

let server: TestServer;
const tokens: Record<string, string> = {};
const signUp = async (email: string) => (await signUpOnTestServer(server, email)).token;

beforeAll(async () => {
  server = await startTestServer({ tls: false });
  tokens.owner = await signUp('owner@example.test');
  tokens.member = await signUp('member@example.test');
  const [owner, member] = server.state.users;
  server.state.workspaces.push({
    id: 'w1',
    name: 'Field Notes',
    ownerId: owner.id,
    members: [
      { userId: owner.id, role: 'owner' },
      { userId: member.id, role: 'editor' },
    ],
    createdAt: new Date(0).toISOString(),
    files: [],
  });
  server.state.backupExports = new Map([
    ['w1:all', Buffer.from('PK full')],
    ['w1:none', Buffer.from('PK docs')],
  ]);
  server.state.backupExportNames = new Map();
});
afterAll(() => server.close());
afterEach(() => vi.unstubAllGlobals());

/** The page's server client, reaching the test server as the given person. */
function as(who: 'owner' | 'member') {
  vi.stubGlobal('fetch', fetchAs(server, tokens[who]));
  const saved: { name: string; text: Promise<string> }[] = [];
  return { saved, deps: { request: apiFetch, save: async (blob: Blob, name: string) => void saved.push({ name, text: blob.text() }) } };
}

describe('serverBackupExport', () => {
  it.each([
    ['all', 'attachment; filename="field notes.zqbackup"', 'field notes.zqbackup', 'PK full', 'Full backup downloaded'],
    ['none', 'attachment; filename=docs.zqbackup', 'docs.zqbackup', 'PK docs', 'Docs-only backup downloaded'],
    ['all', undefined, 'norvane-w1.zqbackup', 'PK full', 'Full backup downloaded'],
  ] as const)('files=%s with %j saves as %j', async (files, disposition, name, body, notice) => {
    if (disposition) server.state.backupExportNames!.set('w1', disposition);
    else server.state.backupExportNames!.delete('w1');
    const t = as('owner');
    await expect(serverBackupExport('w1', files, t.deps)).resolves.toBe(notice);
    expect(t.saved.map((s) => s.name)).toEqual([name]);
    await expect(t.saved[0].text).resolves.toBe(body);
  });

  it('fails with the server\'s own sentence and saves nothing', async () => {
    const t = as('member');
    const failure = serverBackupExport('w1', 'all', t.deps);
    await expect(failure).rejects.toBeInstanceOf(WorkspaceRequestError);
    await expect(failure).rejects.toThrow('Only the owner downloads a backup');
    expect(t.saved).toEqual([]);
  });
});

describe('dispositionFileName', () => {
  it.each([
    ['attachment; filename="a \\"b\\".zqbackup"', 'a "b".zqbackup'],
    ['attachment; filename=plain.zqbackup; size=3', 'plain.zqbackup'],
    ['attachment; filename="../../etc/x.zqbackup"', 'x.zqbackup'],
    ['attachment; filename="C:\\\\dir\\\\y.zqbackup"', 'y.zqbackup'],
    ['attachment', null],
    ['attachment; filename=""', null],
    [null, null],
  ])('%j → %j', (header, name) => {
    expect(dispositionFileName(header)).toBe(name);
  });
});
