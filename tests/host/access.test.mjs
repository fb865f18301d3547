// Access in the real host: a workspace of the signed-in account made a viewer on the server turns read-only, and what
// the viewer types is not in the native store when the host starts again.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { makeTestCa, startTestServer } from '../server/index.mjs';
import { freshProfile, startDisplay, startHost, startKeyring, waitFor } from './harness.mjs';
import { EDITOR, keepSidebarOpen, syncFirstWorkspace, withSteps } from './synced-host.mjs';

let display, keyring, root, server;
const ca = makeTestCa();
const credentials = { email: 'viewer@example.test', password: 'long-enough-pw' };

before(async () => {
  root = mkdtempSync(join(tmpdir(), 'norvane-access-'));
  server = await startTestServer({ ca });
  display = await startDisplay();
  keyring = await startKeyring(root);
});
after(async () => {
  await server?.close();
  keyring?.stop();
  display?.stop();
  rmSync(root, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
});

const VIEWER = `return document.querySelectorAll('[title="You can view this workspace"]').length`;

/** Types at the end of the open page through the editor's input handling, into the page itself when it is not editable. */
const typeInHost = (text) => `
  const root = document.querySelector('[data-screen="page"] .page-editor');
  const editor = root.querySelector('[contenteditable="true"]') ?? root;
  editor.focus();
  const range = document.createRange();
  range.selectNodeContents(editor.lastElementChild ?? editor);
  range.collapse(false);
  getSelection().removeAllRanges();
  getSelection().addRange(range);
  document.execCommand('insertText', false, ${JSON.stringify(text)});
  return true;`;

describe('access in the host', () => {
  it("keeps a viewer's typing out of the native store", async () => {
    const profile = freshProfile();
    const env = { ...display.env, DBUS_SESSION_BUS_ADDRESS: keyring.address, NORVANE_TEST_TRUST_CERT: server.certFile };
    let host = await startHost({ profile, env });
    try {
      await host.ready();
      host = withSteps(host);
      const { userId, workspaceId } = await syncFirstWorkspace(host, server, credentials);
      const before = await host.eval(EDITOR);

      server.workspaces.setRole(workspaceId, userId, 'viewer');
      await waitFor(async () => (await host.eval(VIEWER)) > 0, { what: 'the workspace to turn read-only', timeout: 60000 });
      await host.eval(typeInHost(' Typed as a viewer.'));
      await new Promise((resolve) => setTimeout(resolve, 2000));
      await host.stop();

      host = withSteps(await startHost({ profile, env }));
      await host.ready();
      await waitFor(async () => (await host.eval(EDITOR)) !== null, { what: 'the page after the restart', timeout: 60000 });
      await keepSidebarOpen(host);
      await waitFor(async () => (await host.eval(VIEWER)) > 0, { what: 'the restarted host to read the workspace as a viewer', timeout: 60000 });
      assert.equal(await host.eval(EDITOR), before);
    } finally {
      await host.stop();
      profile.remove();
    }
  });
});
