// The desktop adapter's server connection in Chromium (the harness page, over a fake channel) against the test
// server on loopback TLS: a cross-origin server, as in the host.
import { afterAll, beforeAll, describe, expect, inject, it } from 'vitest';
import type { Page } from 'playwright-core';
import { makeTestCa, startTestServer, type TestServer } from '../../tests/server/index.mjs';
import { harnessModule, openBrowser, openHarness, type Session } from './support/browser';

const session = harnessModule('session');
const ca = makeTestCa();
const harnessOrigin = new URL(inject('harnessUrl')).origin;
let browser: Session;
const servers: TestServer[] = [];

async function server(origins = [harnessOrigin]): Promise<TestServer> {
  const started = await startTestServer({ ca, origins });
  servers.push(started);
  return started;
}

async function page(at: TestServer, token: string | null = null): Promise<Page> {
  const opened = await openHarness(browser.context, inject('harnessUrl'));
  await session(opened, 'desktop', at.url, token);
  return opened;
}

const bearers = (at: TestServer) => at.requests.map((r) => r.headers.authorization).filter(Boolean);

beforeAll(async () => {
  browser = await openBrowser({ args: ['--ignore-certificate-errors-spki-list=' + ca.spki] });
});
afterAll(async () => {
  await browser.close();
  await Promise.all(servers.map((s) => s.close()));
});

describe('the desktop connection across origins', () => {
  it('keeps the token of the sign-up header and sends it back as the bearer', async () => {
    const a = await server();
    const p = await page(a);
    expect(await session(p, 'signUp', 'first@example.test')).toBe('first@example.test');
    const token = await session<string | null>(p, 'storedToken');
    expect([...a.state.sessions.keys()]).toEqual([token]);
    const seen = a.requests.find((r) => r.method === 'GET' && r.path === '/api/v1/auth/get-session')!;
    expect([seen.origin, seen.headers.authorization]).toEqual([harnessOrigin, 'Bearer ' + token]);
    await p.close();
  });

  it('cannot read the token when the server does not expose its header', async () => {
    const a = await server();
    a.faults.add({ method: 'POST', path: '/api/v1/auth/sign-up/email', dropHeader: 'access-control-expose-headers' });
    const p = await page(a);
    expect(await session(p, 'signUpRaw', 'first@example.test')).toBe('ok');
    expect(await session(p, 'storedToken')).toBeNull();
    await p.close();
  });

  it('fails with status 0 where the origin is not listed', async () => {
    const closed = await server(['norvane://app']);
    const p = await page(closed, 'tok');
    expect(await session(p, 'status', '/api/v1/server')).toBe(0);
    await p.close();
  });

  it("never hands server A's token to server B", async () => {
    const a = await server();
    const b = await server();
    const p = await page(a);
    await session(p, 'signUp', 'a@example.test');
    const aToken = await session<string>(p, 'storedToken');
    expect(await session(p, 'connect', b.url)).toMatchObject({ info: { name: 'Test server' } });
    expect(await session(p, 'storedToken')).toBeNull();
    expect(await session(p, 'status', '/api/v1/workspaces')).toBe(401);
    expect(b.requests.length).toBeGreaterThan(1);
    expect(bearers(b)).not.toContain('Bearer ' + aToken);
    await p.close();
  });
});
