// Backups in the real host: a backup saved through the native save dialog, restored on a fresh data folder through
// the file chooser, and a damaged file refused with the native store's rows left as they were.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { freshProfile, startDisplay, startHost, waitFor } from './harness.mjs';

let display;
let folder;
before(async () => {
  display = await startDisplay();
  folder = mkdtempSync(join(tmpdir(), 'norvane-host-backups-'));
});
after(() => {
  display.stop();
  rmSync(folder, { recursive: true, force: true });
});

const TREE = `return [...document.querySelectorAll('[role="tree"] [role="treeitem"]')].map((row) => row.getAttribute('aria-label'));`;
const click = (text) =>
  `const button = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === ${JSON.stringify(text)}); button?.click(); return !!button;`;
const text = (wanted) => `return document.body.innerText.includes(${JSON.stringify(wanted)});`;

async function until(host, script, what) {
  await waitFor(async () => (await host.eval(script)) === true, { what, timeout: 60000 });
}

async function treeHas(host, name) {
  await waitFor(async () => (await host.eval(TREE)).includes(name), { what: `"${name}" in the tree`, timeout: 60000 });
}

async function openDataSettings(host) {
  const base = await host.eval(`return location.pathname.match(/^\\/w\\/[^/]+/)?.[0] ?? null`);
  assert.ok(base, 'a workspace is open');
  await host.eval(`history.pushState(null, '', ${JSON.stringify(base + '/settings/data')}); dispatchEvent(new PopStateEvent('popstate')); return true;`);
  await until(host, `return !!document.querySelector('[data-screen="settings-data"]')`, 'the import and export settings');
  return base;
}

/**
 * The native store's documents and blobs, read with sqlite3 while no host runs. A person's own document is left
 * out: opening a workspace records the visit there.
 */
function nativeRows(profile) {
  const store = join(profile.data, 'com.norvane', 'norvane-mirror.sqlite3');
  const own = "name NOT LIKE '%:user:%'";
  const sql = `SELECT name, hex(state) FROM doc_snapshot WHERE ${own} ORDER BY name; SELECT name, hex(data) FROM doc_update WHERE ${own} ORDER BY name, seq; SELECT hash FROM blob ORDER BY hash;`;
  return execFileSync('sqlite3', ['-readonly', store, sql]).toString();
}

/** A byte of the first document's data flipped: the summary still reads, the restore itself must refuse. */
function flipFirstDocByte(archive) {
  const bytes = Buffer.from(archive);
  const name = Buffer.from('docs/0.bin');
  // The manifest names the file too: the local header is the occurrence 30 bytes after a header's signature.
  let at = bytes.indexOf(name);
  while (at >= 0 && !(at >= 30 && bytes.readUInt32LE(at - 30) === 0x04034b50)) at = bytes.indexOf(name, at + 1);
  assert.ok(at >= 0, 'the first document has a local header');
  bytes[at + bytes.readUInt16LE(at - 4) + bytes.readUInt16LE(at - 2)] ^= 0xff;
  return bytes;
}

describe('backups in the host', () => {
  it('saves a backup, restores it on a fresh data folder, and refuses a damaged one leaving the native rows unchanged', async () => {
    const saved = join(folder, 'saved.zqbackup');
    const first = freshProfile();
    const second = freshProfile();
    try {
      const host = await startHost({ profile: first, env: { ...display.env, NORVANE_TEST_SAVE_TO: saved } });
      try {
        await host.ready();
        await until(host, `return document.querySelector('[data-screen="setup"]') !== null`, 'the setup screen');
        await host.eval(click('Create workspace'));
        await treeHas(host, 'Inbox');
        await openDataSettings(host);
        await until(host, click('Download backup'), 'the download button');
        await until(host, text('Backup downloaded'), 'the download notice');
        await host.request('close');
        assert.equal((await host.exited).code, 0);
      } finally {
        await host.stop();
      }
      assert.ok(existsSync(saved), 'the save dialog wrote the backup');

      const restoring = await startHost({ profile: second, env: { ...display.env, NORVANE_TEST_OPEN_FILES: saved } });
      try {
        await restoring.ready();
        await until(restoring, `return document.querySelector('[data-screen="setup"]') !== null`, 'the setup screen on the fresh folder');
        await restoring.eval(click('Restore from a backup…'));
        await until(restoring, text('This backup will be added as a new workspace.'), 'the restore dialog');
        await restoring.eval(click('Restore'));
        await treeHas(restoring, 'Inbox');
        await restoring.request('close');
        assert.equal((await restoring.exited).code, 0);
      } finally {
        await restoring.stop();
      }

      const before = nativeRows(second);
      assert.match(before, /:index\|/);
      const damaged = join(folder, 'damaged.zqbackup');
      writeFileSync(damaged, flipFirstDocByte(readFileSync(saved)));
      const refusing = await startHost({ profile: second, env: { ...display.env, NORVANE_TEST_OPEN_FILES: damaged } });
      try {
        await refusing.ready();
        await treeHas(refusing, 'Inbox');
        await openDataSettings(refusing);
        await until(refusing, click('Restore backup'), 'the restore button');
        await until(refusing, click('Import as copy'), 'the restore dialog');
        await until(refusing, text('The backup is damaged'), 'the refusal');
        await refusing.request('close');
        assert.equal((await refusing.exited).code, 0);
      } finally {
        await refusing.stop();
      }
      assert.equal(nativeRows(second), before);
    } finally {
      first.remove?.();
      second.remove?.();
    }
  });
});
