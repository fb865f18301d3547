// Page header and pictures in the real host: an icon and a cover picked in the header, a noisy 3000 × 2000 PNG put
// on the X clipboard and pasted with Ctrl+V (stored at 2400 × 1600), a picture through the file chooser, and all
// of it there again after a reload and after a restart.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { deflateSync } from 'node:zlib';
import { freshProfile, startDisplay, startHost, waitFor } from './harness.mjs';

let display;
let folder;
before(async () => {
  display = await startDisplay();
  folder = mkdtempSync(join(tmpdir(), 'norvane-host-media-'));
});
after(() => {
  display.stop();
  rmSync(folder, { recursive: true, force: true });
});

const CRC = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let c = 0xffffffff;
  for (const byte of bytes) c = CRC[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
  const head = Buffer.alloc(4);
  head.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([head, body, crc]);
}
/** An RGB PNG; `noisy` fills it with random pixels, so it cannot shrink by compression alone. */
function png(width, height, { noisy = false, rgb = [60, 180, 90] } = {}) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8;
  header[9] = 2;
  const rows = [];
  for (let y = 0; y < height; y++) {
    const line = noisy ? randomBytes(1 + width * 3) : Buffer.alloc(1 + width * 3);
    line[0] = 0;
    if (!noisy) for (let x = 0; x < width; x++) line.set(rgb, 1 + x * 3);
    rows.push(line);
  }
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', header), chunk('IDAT', deflateSync(Buffer.concat(rows), { level: 1 })), chunk('IEND', Buffer.alloc(0))]);
}

const click = (selector) => `const el = document.querySelector(${JSON.stringify(selector)}); el?.click(); return !!el;`;
const clickText = (text) =>
  `const el = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === ${JSON.stringify(text)}); el?.click(); return !!el;`;
const IMAGES = `return [...document.querySelectorAll('[data-screen="page"] img.media-image')]
  .filter((image) => image.complete && image.naturalWidth > 0).map((image) => image.naturalWidth + 'x' + image.naturalHeight);`;
const HEADER = `const icon = document.querySelector('[data-page-header] button[aria-label="Change icon"]')?.textContent ?? '';
  return { icon, cover: !!document.querySelector('[data-cover-gallery="gradient-dusk"]') };`;

async function until(host, script, what) {
  await waitFor(async () => (await host.eval(script)) === true, { what, timeout: 60000 });
}

const x = (...args) => execFileSync('xdotool', args, { env: { ...process.env, ...display.env }, timeout: 10000 }).toString().trim();

const xclipTargets = () => {
  try {
    return execFileSync('xclip', ['-o', '-selection', 'clipboard', '-t', 'TARGETS'], { env: { ...process.env, ...display.env }, timeout: 5000 }).toString();
  } catch {
    return '';
  }
};

/** Focuses the editor with the caret at the end of the page. */
const caretAtEnd = `const editor = document.querySelector('[data-screen="page"] .page-editor');
  editor.focus();
  const range = document.createRange();
  range.selectNodeContents(editor);
  range.collapse(false);
  getSelection().removeAllRanges();
  getSelection().addRange(range);
  return true;`;

async function showsEverything(host, what) {
  await waitFor(async () => {
    const shown = await host.eval(HEADER);
    return shown.icon.includes('😀') && shown.cover;
  }, { what: 'the icon and the cover ' + what, timeout: 60000 });
  await waitFor(async () => {
    const images = await host.eval(IMAGES);
    return images.includes('2400x1600') && images.includes('120x80');
  }, { what: 'both pictures ' + what, timeout: 60000 });
}

describe('page media in the host', () => {
  it('keeps an icon, a cover, a pasted picture and a chosen one through a reload and a restart', async () => {
    const leaf = join(folder, 'leaf.png');
    writeFileSync(leaf, png(120, 80));
    const noisy = join(folder, 'noisy.png');
    writeFileSync(noisy, png(3000, 2000, { noisy: true }));
    const profile = freshProfile();
    const env = { ...display.env, NORVANE_TEST_OPEN_FILES: leaf };
    let clipboard = null;
    try {
      const host = await startHost({ profile, env });
      try {
        await host.ready();
        await until(host, `return document.querySelector('[data-screen="setup"]') !== null`, 'the setup screen');
        await host.eval(clickText('Create workspace'));
        await until(host, `return !!document.querySelector('[data-page-header]') && !!document.querySelector('[data-screen="page"] .page-editor')`, 'the welcome page');

        await until(host, clickText('Add icon'), 'the icon button');
        await until(host, click('[data-icon-picker] button[aria-label="grinning face"]'), 'the emoji of the picker');
        await until(host, clickText('Add cover'), 'the cover button');
        await until(host, click('[data-cover-picker] button[aria-label="Dusk"]'), 'the gallery');

        // The picture goes on the X clipboard, and a real Ctrl+V pastes it into the page.
        clipboard = spawn('xclip', ['-selection', 'clipboard', '-t', 'image/png', '-i', noisy], { env: { ...process.env, ...display.env }, stdio: 'ignore' });
        await waitFor(() => xclipTargets().includes('image/png'), { what: 'the picture on the clipboard', timeout: 30000 });
        await host.eval(caretAtEnd);
        const window = x('search', '--onlyvisible', '--pid', String(host.child.pid), '--name', '^Norvane$').split('\n')[0];
        x('windowactivate', '--sync', window);
        x('key', 'ctrl+v');
        await waitFor(async () => (await host.eval(IMAGES)).includes('2400x1600'), { what: 'the pasted picture at 2400 × 1600', timeout: 90000 });

        // A picture through the file chooser of an empty image block.
        await host.eval(caretAtEnd);
        x('key', 'Return');
        x('type', '--delay', '30', '/image');
        await until(host, `return !!document.querySelector('[role="option"]')`, 'the slash menu');
        x('key', 'Return');
        await until(host, clickText('Choose an image'), 'the image block');
        await showsEverything(host, 'on the page');

        await host.eval('setTimeout(() => location.reload(), 800); return true;');
        await new Promise((resolve) => setTimeout(resolve, 1500));
        await host.ready();
        await showsEverything(host, 'after a reload');
        await host.request('close');
        assert.equal((await host.exited).code, 0);
      } finally {
        await host.stop();
      }

      const restarted = await startHost({ profile, env });
      try {
        await restarted.ready();
        await showsEverything(restarted, 'after a restart');
        await restarted.request('close');
        assert.equal((await restarted.exited).code, 0);
      } finally {
        await restarted.stop();
      }
    } finally {
      clipboard?.kill();
      profile.remove();
    }
  });
});
