// Imports and exports in the real host: a ZIP of notes picked through the file chooser and imported into the open
// workspace, then the workspace exported as Markdown and CSV through the native save dialog.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createRequire } from 'node:module';
import { freshProfile, startDisplay, startHost, waitFor } from './harness.mjs';

// The web application's own ZIP library, to build the archive and read the export.
const { strToU8, unzipSync, zipSync } = createRequire(new URL('../../web/package.json', import.meta.url))('fflate');

let display;
let folder;
before(async () => {
  display = await startDisplay();
  folder = mkdtempSync(join(tmpdir(), 'norvane-host-transfer-'));
});
after(() => {
  display.stop();
  rmSync(folder, { recursive: true, force: true });
});

const TREE = `return [...document.querySelectorAll('[role="tree"] [role="treeitem"]')].map((row) => row.getAttribute('aria-label'));`;
const clickIn = (scope, text) =>
  `const root = ${scope ? `document.querySelector(${JSON.stringify(scope)})` : 'document'}; const button = root && [...root.querySelectorAll('button')].find((b) => b.textContent.trim() === ${JSON.stringify(text)}); button?.click(); return !!button;`;
const text = (wanted) => `return document.body.innerText.includes(${JSON.stringify(wanted)});`;

async function until(host, script, what) {
  await waitFor(async () => (await host.eval(script)) === true, { what, timeout: 60000 });
}

describe('imports and exports in the host', () => {
  it('imports a ZIP picked through the file chooser and saves an export through the save dialog', async () => {
    const zip = join(folder, 'Field trip.zip');
    writeFileSync(
      zip,
      zipSync({
        'Trip/Plan.md': strToU8('# Plan\n\nPack the [list](List.md).'),
        'Trip/List.md': strToU8('- boots\n- map'),
        'Gear.csv': strToU8('Name,Weight\nTent,$120\nStove,$45\n'),
      }),
    );
    const saved = join(folder, 'export.zip');
    const profile = freshProfile();
    try {
      const host = await startHost({ profile, env: { ...display.env, NORVANE_TEST_OPEN_FILES: zip, NORVANE_TEST_SAVE_TO: saved } });
      try {
        await host.ready();
        await until(host, `return document.querySelector('[data-screen="setup"]') !== null`, 'the setup screen');
        await host.eval(clickIn(null, 'Create workspace'));
        await waitFor(async () => (await host.eval(TREE)).includes('Inbox'), { what: 'the new workspace', timeout: 60000 });
        const base = await host.eval(`return location.pathname.match(/^\\/w\\/[^/]+/)?.[0] ?? null`);
        await host.eval(`history.pushState(null, '', ${JSON.stringify(base + '/settings/data')}); dispatchEvent(new PopStateEvent('popstate')); return true;`);
        await until(host, clickIn('[data-screen="settings-data"]', 'Import notes'), 'the import button');
        await until(host, clickIn('[data-import-dialog]', 'Pick files or ZIP'), 'the import dialog');
        await until(host, text('Review what will be imported'), 'the plan');
        await until(host, clickIn('[data-import-dialog]', 'Import'), 'the import button of the plan');
        await until(host, text('Imported 2 pages, 1 database'), 'the import notice');
        await waitFor(async () => (await host.eval(TREE)).includes('Field trip'), { what: 'the imported folder', timeout: 60000 });

        await until(host, clickIn('[data-screen="settings-data"]', 'Export Markdown & CSV'), 'the export button');
        await until(host, clickIn('[data-export-dialog]', 'Export Markdown & CSV'), 'the export dialog');
        await until(host, text('Exported My Notes.zip'), 'the export notice');
        await host.request('close');
        assert.equal((await host.exited).code, 0);
      } finally {
        await host.stop();
      }
      assert.ok(existsSync(saved), 'the save dialog wrote the export');
      const names = Object.keys(unzipSync(new Uint8Array(readFileSync(saved))));
      assert.ok(names.includes('Field trip/Trip/Plan.md'), names.join(', '));
      assert.ok(names.includes('Field trip/Gear.csv'), names.join(', '));
    } finally {
      profile.remove?.();
    }
  });
});
