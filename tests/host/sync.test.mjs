// Document sync between the real host and Chromium, both signed in to one account on the loopback TLS test server
// (which also serves the browser build for Chromium): typing on either side shows on the other; an edit made in the
// host while the server refuses the socket survives a SIGKILL and arrives after a restart with the server back.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { freshProfile, startHost, waitFor } from './harness.mjs';
import { chromiumDevice, cutSync, EDITOR, hostBesideChromium, keepSidebarOpen, STATUS, syncFirstWorkspace, typeInHost, withSteps } from './synced-host.mjs';

const world = hostBesideChromium('norvane-sync-', { before, after });
const credentials = { email: 'sync@example.test', password: 'long-enough-pw' };

describe('sync between the host and Chromium', () => {
  it('carries typing both ways, and an offline edit across a SIGKILL once the server is back', async () => {
    const { server, browser } = world;
    const profile = freshProfile();
    const env = world.hostEnv();
    let host = await startHost({ profile, env });
    let context;
    try {
      await host.ready();
      host = withSteps(host);
      const { userId, workspaceId, pagePath } = await syncFirstWorkspace(host, server, credentials);

      context = await chromiumDevice(browser, server, credentials, { workspaceId, userId });
      const page = await context.newPage();
      await page.goto(server.url + '/w/' + workspaceId);
      await page.locator('[role="tree"]').waitFor({ timeout: 60000 });
      await page.goto(server.url + pagePath);
      const editor = page.locator('[data-screen="page"] .page-editor');
      await editor.waitFor({ timeout: 60000 });
      const browserText = () => editor.textContent();

      await host.eval(typeInHost(' Typed in the host.'));
      await waitFor(async () => (await browserText()).includes('Typed in the host.'), { what: 'the host\'s typing in Chromium', timeout: 60000 });
      await editor.click();
      await page.keyboard.press('Control+End');
      await page.keyboard.type(' Typed in Chromium.');
      await waitFor(async () => (await host.eval(EDITOR)).includes('Typed in Chromium.'), { what: 'Chromium\'s typing in the host', timeout: 60000 });

      // The server refuses the socket: the host reads offline, keeps its edit, and is killed outright.
      await cutSync(host, server);
      await host.eval(typeInHost(' Written offline.'));
      await new Promise((resolve) => setTimeout(resolve, 2000));
      assert.equal((await browserText()).includes('Written offline.'), false);
      process.kill(-host.child.pid, 'SIGKILL');
      await host.exited;

      server.state.sync.refuse = false;
      host = withSteps(await startHost({ profile, env }));
      await host.ready();
      await waitFor(async () => (await browserText()).includes('Written offline.'), { what: 'the offline edit in Chromium', timeout: 90000 });
      await keepSidebarOpen(host);
      await waitFor(async () => (await host.eval(STATUS)) === 'Synced', { what: 'the restarted host to read "Synced"', timeout: 60000 });
    } finally {
      await context?.close();
      await host.stop();
      profile.remove();
    }
  });
});
