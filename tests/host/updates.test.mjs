// The update end to end: a self-contained install the test lays out finds 0.14.0 on a loopback feed, downloads it
// with progress, installs it and restarts from versions/0.14.0 with what the page wrote just before intact; the
// build-tree program offers the download page instead.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { chmodSync, copyFileSync, mkdirSync, mkdtempSync, readFileSync, readlinkSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startTestServer } from '../server/index.mjs';
import { freshProfile, hostBinary, installRecordingOpener, startDisplay, startHost, STORE_CHANNEL, waitFor } from './harness.mjs';

let display;
let server;
let work;
let feedEnv;

before(async () => {
  display = await startDisplay();
  work = mkdtempSync(join(tmpdir(), 'norvane-update-'));
  const files = join(work, 'files');
  mkdirSync(join(work, 'pack'), { recursive: true });
  mkdirSync(files);
  // The package: this very program as release 0.14.0, signed by a key made here.
  copyFileSync(hostBinary, join(work, 'pack', 'norvane'));
  chmodSync(join(work, 'pack', 'norvane'), 0o755);
  execFileSync('zip', ['-q', '-X', join(files, 'norvane-0.14.0.zip'), 'norvane'], { cwd: join(work, 'pack') });
  execFileSync('minisign', ['-G', '-W', '-p', join(work, 'key.pub'), '-s', join(work, 'key.sec')], { stdio: 'ignore' });
  execFileSync('minisign', ['-S', '-s', join(work, 'key.sec'), '-m', join(files, 'norvane-0.14.0.zip'), '-t', 'version:0.14.0'], { stdio: 'ignore' });
  server = await startTestServer({ updatesDir: files });
  const signature = readFileSync(join(files, 'norvane-0.14.0.zip.minisig')).toString('base64');
  writeFileSync(join(files, 'latest.json'), JSON.stringify({
    version: '0.14.0',
    notes: 'Faster start',
    pub_date: '2026-12-20T10:00:00Z',
    // Paced, so the page sees the download move.
    platforms: { 'linux-x86_64': { url: `${server.url}/updates/norvane-0.14.0.zip?chunk=1048576&gapMs=40`, signature } },
  }));
  feedEnv = {
    ...display.env,
    NORVANE_TEST_UPDATE_ENDPOINT: `${server.url}/downloads/desktop/latest.json`,
    NORVANE_TEST_UPDATE_PUBKEY: readFileSync(join(work, 'key.pub')).toString('base64'),
    NORVANE_TEST_UPDATE_CA: server.caFile,
  };
});

after(async () => {
  await server?.close();
  display?.stop();
  rmSync(work, { recursive: true, force: true });
});

const toastButton = (label) => `
  const button = [...document.querySelectorAll('[data-sonner-toast] button')].find((b) => b.textContent === ${JSON.stringify(label)});
  if (!button) return false;
  button.click();
  return true;`;
const toastText = `return [...document.querySelectorAll('[data-sonner-toast]')].map((t) => t.textContent).join('\\n')`;

describe('updates', () => {
  it('installs the offered release with progress and restarts from its folder', async () => {
    const root = join(work, 'app');
    mkdirSync(join(root, 'versions', '0.13.0'), { recursive: true });
    copyFileSync(hostBinary, join(root, 'versions', '0.13.0', 'norvane'));
    chmodSync(join(root, 'versions', '0.13.0', 'norvane'), 0o755);
    symlinkSync(join('versions', '0.13.0'), join(root, 'current'));
    const profile = freshProfile();
    const host = await startHost({ profile, env: feedEnv, binary: join(root, 'current', 'norvane') });
    try {
      await host.ready();
      // The automatic check runs 10 s after start.
      await waitFor(async () => (await host.eval(toastText)).includes('Norvane 0.14.0 is available'), { what: 'the offer', timeout: 40000 });
      assert.match(await host.eval(toastText), /See what's new after the update/);
      // Written into the store just before "Update", as the editor's document manager writes a change.
      await host.eval(STORE_CHANNEL);
      await host.eval(`await window.__storeCall('setMeta', ['test.before-update', 'typed just before']); return true;`);
      assert.equal(await host.eval(toastButton('Update')), true);

      const seen = new Set();
      const exe = () => readlinkSync(`/proc/${host.child.pid}/exe`);
      await waitFor(async () => {
        const text = await host.eval(toastText).catch(() => '');
        for (const match of text.matchAll(/Downloading Norvane 0\.14\.0\.\.\. (\d+)%/g)) seen.add(Number(match[1]));
        return exe().includes(join('versions', '0.14.0'));
      }, { what: 'the restart into 0.14.0', timeout: 90000, interval: 30 });
      assert.ok(seen.size >= 2, `the progress moved: ${[...seen]}`);
      assert.ok([...seen].every((n) => n >= 0 && n <= 100));
      assert.equal(exe(), join(root, 'versions', '0.14.0', 'norvane'));
      assert.equal(readlinkSync(join(root, 'current')), join('versions', '0.14.0'));

      await waitFor(async () => (await host.state().catch(() => ({}))).pageLoaded, { what: 'the new program', timeout: 60000 });
      await host.ready();
      await host.eval(STORE_CHANNEL);
      assert.equal(await host.eval(`return await window.__storeCall('getMeta', ['test.before-update'])`), 'typed just before');
      // The new program cleans up the release it replaced.
      await waitFor(() => {
        try {
          readlinkSync(join(root, 'versions', '0.13.0', 'norvane'));
        } catch (error) {
          return error.code === 'ENOENT';
        }
        return false;
      }, { what: 'the old release to go' });
    } finally {
      await host.stop();
      profile.remove();
    }
  });

  it('offers the download page from a program it cannot update', async () => {
    const profile = freshProfile();
    const opened = installRecordingOpener(profile);
    const host = await startHost({ profile, env: feedEnv });
    try {
      await host.ready();
      await waitFor(async () => (await host.eval(toastText)).includes('Norvane 0.14.0 is available'), { what: 'the offer', timeout: 40000 });
      assert.doesNotMatch(await host.eval(toastText), /See what's new/);
      assert.equal(await host.eval(toastButton('Download')), true);
      await waitFor(() => opened().length > 0, { what: 'the download page' });
      assert.deepEqual(opened(), ['https://updates.norvane.app/downloads/desktop/index.html']);
      // The answer's keys in their order, and the install's refusal, as the channel carries them.
      const raw = (name, body) => `const r = await fetch('ipc://localhost/${name}', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: ${JSON.stringify(body)} }); return [r.status, await r.text()];`;
      assert.deepEqual(await host.eval(raw('update_check', '{}')), [200, '{"version":"0.14.0","notes":"Faster start","canInstall":false}']);
      const [status, text] = await host.eval(raw('update_install', '{"onProgress":"__CHANNEL__:99"}'));
      assert.notEqual(status, 200);
      assert.equal(text, "This copy of Norvane is updated by the system's package manager.");
    } finally {
      await host.stop();
      profile.remove();
    }
  });
});
