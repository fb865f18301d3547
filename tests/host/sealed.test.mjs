// An encrypted page in the real host as one device of an account and Chromium as another, on the TLS test server:
// the host sets the account's encryption up, Chromium unlocks it and encrypts the page, and the host opens it
// with the key it takes from its grant. An edit the host sealed while the server refused the socket survives a
// SIGKILL and reaches Chromium after a restart, and the server never sees it in plain text.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { BRIDGE, freshProfile, repoRoot, startHost, STORE_CHANNEL, waitFor } from './harness.mjs';
import { chromiumDevice, cutSync, EDITOR, hostBesideChromium, keepSidebarOpen, reloadHost, STATUS, syncFirstWorkspace, typeInHost, withSteps } from './synced-host.mjs';

const Y = createRequire(join(repoRoot, 'web/package.json'))('yjs');
const world = hostBesideChromium('norvane-sealed-', { before, after }, { e2ee: true });
const credentials = { email: 'sealed@example.test', password: 'long-enough-pw' };
const PASSPHRASE = 'a host passphrase';
let probeScript;

before(() => {
  const out = join(world.root, 'e2ee-probe.js');
  execFileSync(join(repoRoot, 'web/node_modules/.bin/rolldown'), ['e2e/host-bundles/e2ee.ts', '--format', 'iife', '-o', out], { cwd: join(repoRoot, 'web'), stdio: 'ignore' });
  probeScript = readFileSync(out, 'utf8');
});

/** The part of the page the host's bridge counts as sealed (client → clock), as its stored meta says. */
async function sealedState(host, outerName) {
  const sv = await host.eval(`${STORE_CHANNEL.replace(/return true;$/, '')}
    return (await window.__storeCall('getMeta', [${JSON.stringify('e2ee_sealed:' + outerName)}]))?.sv ?? null;`);
  return sv === null ? new Map() : Y.decodeStateVector(Buffer.from(sv, 'base64'));
}

/** Whether one client's clock moved `count` items past `before`: the host's own typing of that many letters. */
const grewBy = (before, after, count) => [...after].some(([client, clock]) => clock - (before.get(client) ?? 0) >= count);

describe('an encrypted page in the host', () => {
  it('opens with the key from its grant, and an edit sealed offline survives a SIGKILL and reaches Chromium sealed', async () => {
    const { server, browser } = world;
    const profile = freshProfile();
    const env = world.hostEnv();
    let host = await startHost({ profile, env });
    let context;
    try {
      await host.ready();
      host = withSteps(host);
      const { userId, workspaceId, pagePath } = await syncFirstWorkspace(host, server, credentials);
      const pageName = `ws:${workspaceId}:page:${pagePath.split('/').pop()}`;
      const outerName = pageName.replace(':page:', ':epage:');
      const token = await host.eval(`${BRIDGE} return (await call('token_get')).value;`);
      await host.eval(`${probeScript}; return true`);
      const args = (...values) => values.map((v) => JSON.stringify(v)).join(', ');
      assert.match(await host.eval(`return await window.e2eeProbe.setup(${args(server.url, token, userId, PASSPHRASE)})`), /^ZQRK-/);

      // Chromium, the account's other device, unlocks with the passphrase and encrypts the page.
      context = await chromiumDevice(browser, server, credentials, { workspaceId, userId }, (harness) =>
        harness.evaluate((passphrase) => window.harness.sealed.unlock(passphrase), PASSPHRASE));
      const page = await context.newPage();
      await page.goto(server.url + pagePath);
      const editor = page.locator('[data-screen="page"] .page-editor');
      await editor.waitFor({ timeout: 60000 });
      const browserText = () => editor.textContent();
      await page.getByRole('button', { name: 'Page actions' }).click();
      await page.getByRole('menuitem', { name: 'Encrypt page…' }).click();
      await page.locator('[data-crypt-dialog]').getByRole('button', { name: 'Encrypt', exact: true }).click();
      await page.getByText('Encrypted', { exact: true }).first().waitFor({ timeout: 60000 });
      assert.equal(server.sync.state(pageName), null);
      const mark = server.sealed.mark();

      // The host opens the page again: what Chromium types now reaches it only through the sealed entries.
      await reloadHost(host);
      await editor.click();
      await page.keyboard.press('Control+End');
      await page.keyboard.type(' Typed-in-Chromium-sealed.');
      await waitFor(async () => (await host.eval(EDITOR)).includes('Typed-in-Chromium-sealed.'), { what: 'Chromium\'s sealed typing in the host', timeout: 60000 });

      // Offline, the host's edit can only leave with the host. It is killed the moment its bridge counts the edit
      // sealed: the entry must have been kept on the device by then, or nothing would ever seal the edit again.
      await cutSync(host, server);
      // Longer than Chromium's typing, so that an apply of that landing meanwhile cannot pass for it.
      const edit = ' Typed-in-the-host-sealed-while-offline.';
      const before = await sealedState(host, outerName);
      await host.eval(typeInHost(edit));
      await waitFor(async () => (await host.eval(EDITOR)).includes(edit.trim()), { what: 'the host\'s edit on screen' });
      await waitFor(async () => grewBy(before, await sealedState(host, outerName), edit.length), { what: 'the host to seal its edit', interval: 5 });
      process.kill(-host.child.pid, 'SIGKILL');
      await host.exited;
      assert.equal((await browserText()).includes(edit.trim()), false);

      server.state.sync.refuse = false;
      host = withSteps(await startHost({ profile, env }));
      await host.ready();
      await waitFor(async () => (await browserText()).includes(edit.trim()), { what: 'the host\'s edit in Chromium', timeout: 90000 });
      await keepSidebarOpen(host);
      await waitFor(async () => (await host.eval(STATUS)) === 'Synced', { what: 'the restarted host to read "Synced"', timeout: 60000 });
      assert.deepEqual(server.sealed.scan(['Typed-in-Chromium-sealed', 'Typed-in-the-host-sealed'], { since: mark }), []);
    } finally {
      await context?.close();
      await host.stop();
      profile.remove();
    }
  });
});
