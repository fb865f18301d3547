import { afterEach, beforeEach, describe, expect, inject, it } from 'vitest';
import type { Page } from 'playwright-core';
import { harnessModule, openBrowser, openHarness, type Session } from './support/browser';

// Several pages of one persistent context are tabs of one browser: they share OPFS, Web Locks and the channel.
const h = harnessModule('store-client');

async function until<T>(read: () => Promise<T>, ok: (value: T) => boolean, what: string, timeoutMs = 30000): Promise<T> {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await read();
    if (ok(value)) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}: ${JSON.stringify(value)}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

let session: Session;
beforeEach(async () => {
  session = await openBrowser();
});
afterEach(() => session.close());

async function tab(): Promise<Page> {
  const page = await openHarness(session.context, inject('harnessUrl'));
  await h(page, 'open');
  return page;
}

const role = (page: Page) => h<{ role: string }>(page, 'state').then((s) => s.role);

async function ownerAndFollower() {
  const a = await tab();
  await until(() => role(a), (r) => r === 'owner', 'the first tab to own the store');
  const b = await tab();
  await until(() => h(b, 'state'), (s: any) => s.role === 'follower' && s.startup.phase === 'ready', 'the second tab to follow');
  return { a, b };
}

async function settled(page: Page, key: number) {
  return until(() => h(page, 'outcome', key), (o: any) => o?.settles > 0, `call ${key} to settle`, 60000);
}

describe('tabs sharing the store in Chromium', () => {
  it('makes the second tab a follower that gets the same answers as the owner', async () => {
    const { a, b } = await ownerAndFollower();
    await h(b, 'call', 'setMeta', ['greeting', { text: 'hello <b>"tabs"</b>' }]);
    expect(await h(a, 'call', 'getMeta', ['greeting'])).toEqual({ text: 'hello <b>"tabs"</b>' });
    expect(await h(b, 'call', 'getMeta', ['greeting'])).toEqual({ text: 'hello <b>"tabs"</b>' });
    await h(a, 'call', 'appendUpdates', ['ws:w1:page:p1', [new Uint8Array([1, 2])]]);
    expect(await h(b, 'call', 'listDocs', ['ws:w1:'])).toEqual(await h(a, 'call', 'listDocs', ['ws:w1:']));
    expect(await h(b, 'call', 'listDocs', ['ws:w1:'])).toEqual(['ws:w1:page:p1']);
  });

  it('hands the store to the follower when the owner closes, settling its pending call exactly once', async () => {
    const { a, b } = await ownerAndFollower();
    await h(b, 'call', 'setMeta', ['kept', 42]);
    const key = await h<number>(b, 'start', 'getMeta', ['slow:5000']);
    expect((await h(b, 'outcome', key)).settles).toBe(0);
    await a.close();
    await until(() => role(b), (r) => r === 'owner', 'the follower to take over');
    const outcome: any = await settled(b, key);
    expect(outcome.error).toBeUndefined();
    expect(outcome.value).toBeUndefined();
    await new Promise((r) => setTimeout(r, 2000));
    expect((await h(b, 'outcome', key)).settles).toBe(1);
    expect(await h(b, 'call', 'getMeta', ['kept'])).toBe(42);
  });

  it('turns the follower "paused" 5000 ms after its call when the owner is silent, and the owner then steps down', async () => {
    const { a, b } = await ownerAndFollower();
    // The call takes the owner 3 s, so it is still running when the owner's page thread blocks for 8 s: from then
    // on the owner neither answers nor hears anything.
    const key = await h<number>(b, 'start', 'getMeta', ['slow:3000']);
    const woke = h<number>(a, 'busy', 8000);
    const paused: any = await until(() => h(b, 'state'), (s: any) => s.paused, 'the follower to pause', 20000);
    const wokeAt = await woke;
    const { startedAt } = await h(b, 'outcome', key);
    const pausedAt = paused.pausedChanges.find((c: any) => c.paused).at;
    expect(pausedAt - startedAt).toBeGreaterThanOrEqual(5000);
    expect(pausedAt).toBeLessThan(wokeAt);
    // Awake again, the owner verifies the store, releases the lock, and the follower serves its own call.
    await until(() => role(b), (r) => r === 'owner', 'the follower to own the store');
    expect(await role(a)).toBe('follower');
    const outcome: any = await settled(b, key);
    expect(outcome.error).toBeUndefined();
    expect((await h(b, 'state')).paused).toBe(false);
  });

  it('runs a request id that arrives twice only once', async () => {
    const { a } = await ownerAndFollower();
    const storeId = (await h(a, 'state')).storeId;
    const observer = await openHarness(session.context, inject('harnessUrl'));
    await h(observer, 'watch');
    const req = { t: 'req', s: storeId, id: 'outsider:1', op: 'appendUpdates', args: ['ws:w1:page:twice', [new Uint8Array([7])]] };
    await h(observer, 'post', req);
    await h(observer, 'post', req);
    await until(() => h<unknown[]>(observer, 'messages', 'res'), (list) => list.length >= 1, 'the reply');
    await h(observer, 'post', req);
    await until(() => h<unknown[]>(observer, 'messages', 'res'), (list) => list.length >= 2, 'the cached reply');
    expect(await h(a, 'call', 'loadDocParts', ['ws:w1:page:twice'])).toHaveLength(1);
  });

  it('runs a write once when the owner commits it and closes before replying', async () => {
    const { a, b } = await ownerAndFollower();
    await h(a, 'holdReplies');
    const key = await h<number>(b, 'start', 'appendUpdates', ['ws:w1:page:once', [new Uint8Array([7])]]);
    await until(() => h<number>(a, 'heldReplyCount'), (n) => n === 1, 'the owner to commit the write');
    await a.close();
    await until(() => role(b), (r) => r === 'owner', 'the follower to take over');
    const outcome: any = await settled(b, key);
    expect(outcome.error).toBeUndefined();
    expect(await h(b, 'call', 'loadDocParts', ['ws:w1:page:once'])).toHaveLength(1);
  });

  it('refuses another tab the owner\'s own operations', async () => {
    const { a } = await ownerAndFollower();
    const storeId = (await h(a, 'state')).storeId;
    const observer = await openHarness(session.context, inject('harnessUrl'));
    await h(observer, 'watch');
    await h(observer, 'post', { t: 'req', s: storeId, id: 'outsider:1', op: 'probe', args: [{ noopfs: true }] });
    const [reply] = await until(() => h<any[]>(observer, 'messages', 'res'), (list) => list.length >= 1, 'the refusal');
    expect(reply).toMatchObject({ id: 'outsider:1', error: 'Not served to other tabs: probe' });
    // The owner's storage checks still see the file system: a deleted marker is noticed.
    await h(a, 'removeMarker');
    await h(a, 'checkEviction');
    await until(() => h(a, 'state'), (s: any) => s.eviction === 'evicted', 'the owner to see the deletion');
  });

  it('completes a 10 s call from a follower without the owner stepping down or the follower pausing', async () => {
    const { a, b } = await ownerAndFollower();
    const observer = await openHarness(session.context, inject('harnessUrl'));
    await h(observer, 'watch');
    const key = await h<number>(b, 'start', 'getMeta', ['slow:10000']);
    const outcome: any = await settled(b, key);
    expect(outcome.error).toBeUndefined();
    expect(outcome.settledAt - outcome.startedAt).toBeGreaterThanOrEqual(10000);
    expect(await h(observer, 'messages', 'stepdown')).toEqual([]);
    expect((await h<unknown[]>(observer, 'messages', 'req')).length).toBe(1);
    expect((await h(b, 'state')).pausedChanges).toEqual([]);
    expect((await h(a, 'state')).roles.map((r: any) => r.role)).toEqual(['follower', 'owner']);
  });
});

describe('a store deleted under the tabs', () => {
  it('marks every tab evicted and answers a hello from another tab, while an empty browser stays silent', async () => {
    const { a, b } = await ownerAndFollower();
    const storeId = (await h(a, 'state')).storeId;
    const asker = await openHarness(session.context, inject('harnessUrl'));
    expect(await h(asker, 'helloProbe', storeId, 1000)).toBe(false);
    await h(a, 'removeMarker');
    await h(a, 'checkEviction');
    await until(() => h(a, 'state'), (s: any) => s.eviction === 'evicted', 'the owner to see the deletion');
    await until(() => h(b, 'state'), (s: any) => s.eviction === 'evicted', 'the follower to hear of it');
    await expect(h(b, 'call', 'setMeta', ['k', 1])).rejects.toThrow("The browser deleted this site's storage");
    expect(await h(asker, 'helloProbe', storeId)).toBe(true);
  });
});
