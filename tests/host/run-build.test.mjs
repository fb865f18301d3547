// The build a person runs carries no test command and reads no test variable. Both builds start with every test
// variable set and are driven through the page probe (a GTK module that GTK loads itself), so the same calls show
// the hooks working in the test build and absent from the run build.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { join } from 'node:path';
import { freshProfile, hostBinary, runBinary, startDisplay, startHost } from './harness.mjs';

let display;
before(async () => {
  display = await startDisplay();
});
after(() => display.stop());

const PROBE = (file) => `
// The file input first: the call counts as a person's gesture only until its first await.
const input = document.body.appendChild(Object.assign(document.createElement('input'), { type: 'file' }));
const chosen = new Promise((r) => input.addEventListener('change', () => r([...input.files].map((f) => f.name))));
input.click();
async function call(name, args, raw) {
  const init = raw ? { method: 'POST', headers: { 'Content-Type': 'application/octet-stream' }, body: raw }
                   : { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(args ?? {}) };
  const response = await fetch('ipc://localhost/' + name, init);
  if (!response.ok) return { error: await response.text() };
  return (response.headers.get('Content-Type') || '').startsWith('application/json')
    ? { value: await response.json() } : { raw: Array.from(new Uint8Array(await response.arrayBuffer())) };
}
const drop = await call('test_drop_files', { x: 1, y: 2, paths: [${JSON.stringify(file)}] });
const read = await call('dropped_file_read', { id: '1-0' });
const save = await Promise.race([call('save_file', null, new Uint8Array([7])), new Promise((r) => setTimeout(() => r('no answer yet'), 1500))]);
const open = await Promise.race([chosen, new Promise((r) => setTimeout(() => r('no answer yet'), 1500))]);
return { drop, read, save, open, initScriptRan: window.__initScriptRan === true };`;

const BUILDS = [
  {
    name: 'the test build',
    binary: hostBinary,
    expected: { drop: { value: null }, read: { raw: [1, 2, 3] }, save: { value: true }, open: ['dropped.bin'], initScriptRan: true },
    hookConnects: true,
  },
  {
    name: 'the run build',
    binary: runBinary,
    // save_file shows the real save dialog, and the file input the real file chooser: both wait for a person.
    expected: {
      drop: { error: 'Command test_drop_files not found' },
      read: { error: 'Not a dropped file' },
      save: 'no answer yet',
      open: 'no answer yet',
      initScriptRan: false,
    },
    hookConnects: false,
  },
];

describe('test hooks by build', () => {
  for (const build of BUILDS) {
    it(`${build.name}: test commands and test variables`, async () => {
      const profile = freshProfile();
      const hookSocket = join(profile.root, 'test-hook.sock');
      let hookConnected = false;
      const hook = createServer((socket) => {
        hookConnected = true;
        socket.destroy();
      });
      await new Promise((r) => hook.listen(hookSocket, r));
      try {
        const file = join(profile.root, 'dropped.bin');
        writeFileSync(file, Buffer.from([1, 2, 3]));
        const saveTo = join(profile.root, 'saved.bin');
        const host = await startHost({
          profile,
          binary: build.binary,
          probe: true,
          env: {
            ...display.env,
            NORVANE_TEST_SOCKET: hookSocket,
            NORVANE_TEST_INIT_SCRIPT: 'window.__initScriptRan = true;',
            NORVANE_TEST_SAVE_TO: saveTo,
            NORVANE_TEST_OPEN_FILES: file,
          },
        });
        try {
          await host.ready();
          assert.deepEqual(await host.eval(PROBE(file)), build.expected);
          assert.equal(existsSync(saveTo), build.hookConnects);
          assert.equal(hookConnected, build.hookConnects);
        } finally {
          await host.stop();
        }
      } finally {
        hook.close();
        profile.remove();
      }
    });
  }
});
