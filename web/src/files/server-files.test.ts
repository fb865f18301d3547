import { createHash } from 'node:crypto';
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { startTestServer, type TestServer } from '../../../tests/server/index.mjs';
import { WorkspaceRequestError } from '../session/errors';
import { fetchAs, signUpOnTestServer } from '../testing/test-server-people';
import { createServerFilesApi, deleteErrorText, deviceLine, fileUseText, freeNowText, serverSummary, type ServerFile } from './server-files';

const W = 'w files/1';
const DAY = 86_400_000;
const day = (ms: number) => `day ${ms / DAY}`;

let server: TestServer;
const tokens: Record<string, string> = {};

beforeAll(async () => {
  server = await startTestServer({ tls: false });
  for (const role of ['owner', 'admin', 'editor']) tokens[role] = (await signUpOnTestServer(server, `${role}@example.test`)).token;
  const [owner, admin, editor] = server.state.users;
  server.state.workspaces.push({
    id: W,
    name: 'Notes',
    ownerId: owner.id,
    members: [
      { userId: owner.id, role: 'owner' },
      { userId: admin.id, role: 'admin' },
      { userId: editor.id, role: 'editor' },
    ],
    createdAt: new Date(0).toISOString(),
    files: [],
  });
});
afterAll(() => server.close());
afterEach(() => vi.unstubAllGlobals());

/** Puts files of the given texts on the server; the first `unused` of them no page uses. */
async function seed(texts: string[], unused = 0) {
  const workspace = server.state.workspaces.find((w) => w.id === W)!;
  workspace.files.length = 0;
  server.state.blobs.clear();
  server.state.unusedFiles.clear();
  server.state.fileScanFails = false;
  const hashes: string[] = [];
  for (const [i, text] of texts.entries()) {
    const bytes = Buffer.from(text);
    const hash = createHash('sha256').update(bytes).digest('hex');
    const blob = { hash, bytes, type: 'image/png', sealed: null, size: bytes.length, createdAt: new Date(i * DAY).toISOString() };
    server.state.blobs.set(`${W}/${hash}`, blob);
    workspace.files.push(blob);
    if (i < unused) server.state.unusedFiles.set(`${W}/${hash}`, { unreferencedAt: i * DAY, deleteAfter: (i + 30) * DAY });
    hashes.push(hash);
  }
  return hashes;
}

/** The page's client of the file routes, as the given member. */
function as(role: string) {
  vi.stubGlobal('fetch', fetchAs(server, tokens[role]));
  return createServerFilesApi();
}

describe('the server file list', () => {

  it('loads page by page with the totals, and tells used from unused files', async () => {
    const hashes = await seed(Array.from({ length: 60 }, (_, i) => `file ${i}`), 2);
    const api = as('editor');
    const first = await api.listFiles(W);
    expect(first.totals).toEqual({ count: 60, bytes: 10 * 6 + 50 * 7, unused: 2, unusedBytes: 12 });
    expect(first.nextCursor).not.toBeNull();
    const second = await api.listFiles(W, first.nextCursor);
    expect(second.nextCursor).toBeNull();
    expect([...first.files, ...second.files].map((f) => f.hash)).toEqual(hashes);
    expect(first.files.slice(0, 3).map((f) => fileUseText(f, day))).toEqual(['Unused · deleted after day 30', 'Unused · deleted after day 31', 'In use']);
    expect(first.files[0]).toMatchObject({ mime: 'image/png', size: 6, createdAt: new Date(0).toISOString() });
  });

  it('refuses a non-member', async () => {
    await seed(['a']);
    vi.stubGlobal('fetch', fetchAs(server, 'not a token'));
    await expect(createServerFilesApi().listFiles(W)).rejects.toBeInstanceOf(WorkspaceRequestError);
  });
});

describe('deleting a file on the server', () => {
  it.each([
    { name: 'an owner deletes an unused file', role: 'owner', unused: 1, ok: true },
    { name: 'an admin deletes an unused file', role: 'admin', unused: 1, ok: true },
    { name: 'an editor may not', role: 'editor', unused: 1, text: 'Only owners and admins can delete files.' },
    { name: 'a file a page uses stays', role: 'owner', unused: 0, text: 'A page still uses this file. Remove it from the page first.' },
    { name: 'a failed scan deletes nothing', role: 'owner', unused: 1, scanFails: true, text: "Couldn't check every page, so nothing was deleted. Try again later." },
  ])('$name', async ({ role, unused, ok, text, scanFails }) => {
    const [hash] = await seed(['picture'], unused);
    server.state.fileScanFails = scanFails === true;
    const api = as(role);
    const deleting = api.deleteFile(W, hash);
    if (ok) expect(await deleting).toBe(7);
    else expect(deleteErrorText(await deleting.catch((e: unknown) => e))).toBe(text);
    const left = (await api.listFiles(W)).files.map((f) => f.hash);
    expect(left).toEqual(ok ? [] : [hash]);
  });

  it('names a file already gone, a server out of reach and anything else', async () => {
    const [hash] = await seed(['picture'], 1);
    const api = as('owner');
    await api.deleteFile(W, hash);
    expect(deleteErrorText(await api.deleteFile(W, hash).catch((e: unknown) => e))).toBe('This file is already gone.');
    expect(deleteErrorText(new WorkspaceRequestError('Failed to fetch', 0))).toBe("Can't reach the server. Check your connection and try again.");
    expect(deleteErrorText(new WorkspaceRequestError('Boom', 500, 'INTERNAL'))).toBe('Something went wrong. Try again.');
    expect(deleteErrorText(new Error('odd'))).toBe('Something went wrong. Try again.');
  });
});

describe('storage texts', () => {
  it.each([
    { stats: { count: 1, bytes: 10, unused: 0, unusedBytes: 0, nextDeleteAt: null }, line: 'This device: 1 file, 10 B' },
    { stats: { count: 3, bytes: 2048, unused: 2, unusedBytes: 1024, nextDeleteAt: 5 * DAY }, line: 'This device: 3 files, 2.0 KB · 2 unused (1.0 KB), first deleted after day 5' },
    { stats: { count: 0, bytes: 0, unused: 0, unusedBytes: 0, nextDeleteAt: null }, line: 'This device: 0 files, 0 B' },
  ])('device line: $line', ({ stats, line }) => {
    expect(deviceLine(stats, day)).toBe(line);
  });

  it.each([
    { totals: null, text: 'Files on the server' },
    { totals: { count: 1, bytes: 5, unused: 0, unusedBytes: 0 }, text: '1 file, 5 B on the server' },
    { totals: { count: 4, bytes: 5, unused: 1, unusedBytes: 2 }, text: '4 files, 5 B on the server · 1 unused (2 B)' },
  ])('server summary: $text', ({ totals, text }) => {
    expect(serverSummary(totals)).toBe(text);
  });

  it('says "Unused" for an unused file the server gives no deletion time', () => {
    const file: ServerFile = { hash: 'h', mime: 'image/png', size: 1, createdAt: '', unreferencedAt: new Date(0).toISOString() };
    expect(fileUseText(file)).toBe('Unused');
  });

  const stats = (unused: number) => ({ count: 2, bytes: 2, unused, unusedBytes: unused, nextDeleteAt: null });
  it.each([
    { name: 'a freed run', result: { status: 'ok', deleted: 2, freedBytes: 3072 }, after: stats(0), text: 'Freed 3.0 KB' },
    { name: 'nothing unused', result: { status: 'ok', deleted: 0, freedBytes: 0 }, after: stats(0), text: 'Nothing to free: every file here is in use.' },
    { name: 'unused but not on a server', result: { status: 'ok', deleted: 0, freedBytes: 0 }, after: stats(1), text: "Nothing to free: unused files here aren't on a server yet." },
    { name: 'a stale sweep', result: { status: 'stale' }, after: stats(1), text: "Couldn't check every page, so nothing was deleted. Try again later." },
    { name: 'a skipped scan', result: { status: 'skipped' }, after: null, text: "Couldn't check every page, so nothing was deleted. Try again later." },
  ])('"Free now" after $name', ({ result, after, text }) => {
    expect(freeNowText(result, after)).toBe(text);
  });
});
