// Files put into a page of a synced workspace in the real host (WebKitGTK) against the TLS test server: pictures
// prepared by the page's own image worker, the upload queue's pause and "Try again", a dropped PDF, refusals, and
// a file pasted just before the host is killed, uploaded after the restart.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { makeTestCa, startTestServer } from '../server/index.mjs';
import { freshProfile, startDisplay, startHost, startKeyring, waitFor } from './harness.mjs';
import { keepSidebarOpen, STATUS, syncFirstWorkspace, withSteps } from './synced-host.mjs';

const MIB = 1048576;
let display, keyring, root, server, profile, env, host, workspaceId, pagePath;
const ca = makeTestCa();

before(async () => {
  root = mkdtempSync(join(tmpdir(), 'norvane-uploads-'));
  server = await startTestServer({ ca, info: { limits: { maxFileBytes: 20 * MIB } }, maxFileBytes: 20 * MIB });
  display = await startDisplay();
  keyring = await startKeyring(root);
  profile = freshProfile();
  env = { ...display.env, DBUS_SESSION_BUS_ADDRESS: keyring.address, NORVANE_TEST_TRUST_CERT: server.certFile };
  host = await startHost({ profile, env });
  await host.ready();
  host = withSteps(host);
  ({ workspaceId, pagePath } = await syncFirstWorkspace(host, server, { email: 'uploads@example.test', password: 'long-enough-pw' }));
});
after(async () => {
  await host?.stop();
  profile?.remove();
  await server?.close();
  keyring?.stop();
  display?.stop();
  rmSync(root, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
});

/**
 * Pastes or drops files made in the page; their SHA-256s. The data transfer is set on a plain event, as the
 * webview's event constructors may not take one.
 */
const putFiles = (how, specs) => `
  const make = async (spec) => {
    if (spec.picture) {
      const [width, height, seed] = spec.picture;
      const canvas = new OffscreenCanvas(width, height);
      const context = canvas.getContext('2d');
      for (let x = 0; x < width; x += 8) {
        context.fillStyle = 'hsl(' + ((x * 7 + seed * 41) % 360) + ', 70%, 50%)';
        context.fillRect(x, 0, 8, height);
      }
      if (spec.grain) {
        // A little grain, as a photo has: a PNG cannot squeeze it away as it does plain stripes.
        const pixels = context.getImageData(0, 0, width, height);
        let r = seed;
        for (let i = 0; i < pixels.data.length; i += 4) {
          r = (r * 1103515245 + 12345) >>> 0;
          pixels.data[i] ^= r >>> 30;
          pixels.data[i + 1] ^= (r >>> 28) & 3;
        }
        context.putImageData(pixels, 0, 0);
      }
      return new File([await canvas.convertToBlob({ type: 'image/png' })], spec.name, { type: 'image/png' });
    }
    if (spec.checks) {
      const canvas = new OffscreenCanvas(100, 100);
      const context = canvas.getContext('2d');
      const pixels = context.createImageData(100, 100);
      for (let i = 0; i < 10000; i++) {
        const on = ((i % 100) + Math.floor(i / 100)) % 2 === 0 ? 255 : 0;
        pixels.data.set([on, on, on, 255], i * 4);
      }
      context.putImageData(pixels, 0, 0);
      return new File([await canvas.convertToBlob({ type: 'image/png' })], spec.name, { type: 'image/png' });
    }
    if (spec.gif) {
      const bytes = new Uint8Array(spec.gif);
      bytes.set([71, 73, 70, 56, 57, 97]);
      bytes[spec.gif - 1] = spec.seed ?? 0;
      return new File([bytes], spec.name, { type: 'image/gif' });
    }
    if (spec.junkPng) {
      const bytes = new Uint8Array(4096).fill(0x5a);
      bytes.set([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
      return new File([bytes], spec.name, { type: 'image/png' });
    }
    return new File([spec.text], spec.name, { type: spec.type });
  };
  const data = new DataTransfer();
  const hashes = [];
  for (const spec of ${JSON.stringify(specs)}) {
    const file = await make(spec);
    data.items.add(file);
    const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', await file.arrayBuffer()));
    hashes.push([...digest].map((b) => b.toString(16).padStart(2, '0')).join(''));
  }
  const target = document.querySelector('[data-screen="page"] [contenteditable="true"]');
  target.focus();
  const event = new Event(${JSON.stringify(how)}, { bubbles: true, cancelable: true });
  Object.defineProperty(event, ${JSON.stringify(how === 'paste' ? 'clipboardData' : 'dataTransfer')}, { value: data });
  if (${JSON.stringify(how)} === 'drop') {
    const box = target.getBoundingClientRect();
    Object.defineProperty(event, 'clientX', { value: box.left + 5 });
    Object.defineProperty(event, 'clientY', { value: box.top + 5 });
  }
  target.dispatchEvent(event);
  return hashes;`;

const sources = (kind) => `return [...document.querySelectorAll('[data-screen="page"] [data-content-type="${kind}"]')].map((b) => b.getAttribute('data-src') ?? '')`;
const onServer = (hash) => server.state.blobs.get(`${workspaceId}/${hash}`) ?? null;
const notices = () => host.eval(`return document.body.innerText`);

/** Puts files and waits for one new block of the kind; its hash and the files' own hashes. */
async function putAndWait(how, specs, kind = 'image') {
  const before = await host.eval(sources(kind));
  const inputs = await host.eval(putFiles(how, specs));
  const added = await waitFor(async () => {
    const now = await host.eval(sources(kind));
    return now.find((src) => !before.includes(src)) ?? null;
  }, { what: `a new ${kind} block`, timeout: 60000 });
  assert.match(added, /^blob:[0-9a-f]{64}$/);
  return { hash: added.slice(5), inputs };
}

const uploaded = (hash) => waitFor(() => onServer(hash), { what: `the upload of ${hash.slice(0, 8)}`, timeout: 60000 });

/** Width and height from a PNG, WebP or JPEG head. */
function pictureSize(bytes) {
  if (bytes.subarray(1, 4).toString('latin1') === 'PNG') return [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];
  if (bytes.toString('latin1', 8, 12) === 'WEBP') {
    const chunk = bytes.toString('latin1', 12, 16);
    if (chunk === 'VP8 ') return [bytes.readUInt16LE(26) & 0x3fff, bytes.readUInt16LE(28) & 0x3fff];
    if (chunk === 'VP8L') {
      const bits = bytes.readUInt32LE(21);
      return [(bits & 0x3fff) + 1, ((bits >> 14) & 0x3fff) + 1];
    }
    return [bytes.readUIntLE(24, 3) + 1, bytes.readUIntLE(27, 3) + 1];
  }
  for (let at = 2; at < bytes.length; ) {
    const marker = bytes[at + 1];
    if (marker >= 0xc0 && marker <= 0xcf && ![0xc4, 0xc8, 0xcc].includes(marker)) return [bytes.readUInt16BE(at + 7), bytes.readUInt16BE(at + 5)];
    at += 2 + bytes.readUInt16BE(at + 2);
  }
  return null;
}

const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');
const goInApp = (path) => host.eval(`history.pushState(history.state, '', ${JSON.stringify(path)}); dispatchEvent(new PopStateEvent('popstate', { state: history.state })); return true`);
const PROBLEMS = `return document.querySelector('[data-section="upload-problems"]')?.textContent ?? null`;

describe('uploads in the host', () => {
  it('scales a 4000 × 3000 PNG to 2400 × 1800 and uploads it with its hash', async (t) => {
    const { hash, inputs } = await putAndWait('paste', [{ name: 'big.png', picture: [4000, 3000, 1], grain: true }]);
    assert.notEqual(hash, inputs[0]);
    const blob = await uploaded(hash);
    assert.equal(sha256(blob.bytes), hash);
    // WebKitGTK may not write WebP; a picture without transparency then falls back to JPEG.
    assert.ok(['image/webp', 'image/jpeg'].includes(blob.type), blob.type);
    assert.deepEqual(pictureSize(blob.bytes), [2400, 1800]);
    t.diagnostic(`the host stores the scaled picture as ${blob.type} (${blob.size} bytes)`);
  });

  it('keeps a 100 × 100 PNG that re-encoding would make larger, and a 10 MB GIF, as they are', async () => {
    const small = await putAndWait('paste', [{ name: 'checks.png', checks: true }]);
    assert.equal(small.hash, small.inputs[0]);
    assert.equal((await uploaded(small.hash)).type, 'image/png');
    const gif = await putAndWait('paste', [{ name: 'anim.gif', gif: 10 * MIB, seed: 1 }]);
    assert.equal(gif.hash, gif.inputs[0]);
    assert.equal((await uploaded(gif.hash)).size, 10 * MIB);
  });

  it('refuses an SVG and bytes that do not decode', async () => {
    const before = await host.eval(sources('image'));
    await host.eval(putFiles('paste', [{ name: 'shape.svg', type: 'image/svg+xml', text: '<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"/>' }]));
    await waitFor(async () => (await notices()).includes('Unsupported file type. Use a JPEG, PNG, WebP, GIF or AVIF image.'), { what: 'the SVG refused' });
    await host.eval(putFiles('paste', [{ name: 'fake.png', junkPng: true }]));
    await waitFor(async () => (await notices()).includes('This image could not be read. Try another file.'), { what: 'the undecodable picture refused' });
    assert.deepEqual(await host.eval(sources('image')), before);
  });

  it('attaches and uploads a dropped PDF typed by its bytes, and refuses HTML named x.png', async () => {
    const { hash } = await putAndWait('drop', [
      { name: 'report.pdf', type: 'application/pdf', text: '%PDF-1.7\n%\u00e2\u00e3\n' },
      { name: 'x.png', type: 'image/png', text: '<!doctype html><script>alert(1)</script>' },
    ], 'attachment');
    assert.equal((await uploaded(hash)).type, 'application/pdf');
    assert.equal((await host.eval(sources('attachment'))).length, 1);
  });

  it('pauses on a refusal of access until "Try again" in the storage settings', async () => {
    server.faults.add({ method: 'PUT', path: /\/blobs\//, status: 403, code: 'FORBIDDEN', times: 1 });
    const { hash } = await putAndWait('paste', [{ name: 'p.png', picture: [300, 200, 2] }]);
    await waitFor(async () => (await host.eval(STATUS)) === 'Uploads paused', { what: 'the status line to read "Uploads paused"' });
    await goInApp(`/w/${workspaceId}/settings/storage`);
    await waitFor(async () => (await host.eval(PROBLEMS))?.includes("Uploads are paused: you can't add files to this workspace"), { what: 'the paused section' });
    assert.equal(onServer(hash), null);
    await host.eval(`[...document.querySelectorAll('[data-section="upload-problems"] button')].find((b) => b.textContent === 'Try again').click(); return true`);
    await uploaded(hash);
    await goInApp(pagePath);
    await waitFor(async () => (await host.eval(sources('image'))).length > 0, { what: 'the page again' });
  });

  it('uploads after a restart a picture pasted just before the host was killed', async () => {
    const cut = server.faults.add({ method: 'PUT', path: /\/blobs\//, reset: true, times: 1000 });
    const { hash } = await putAndWait('paste', [{ name: 'late.png', picture: [320, 200, 3] }]);
    await waitFor(() => cut.used > 0, { what: 'the upload to be tried', timeout: 60000 });
    process.kill(-host.child.pid, 'SIGKILL');
    await host.exited;
    server.faults.clear();
    assert.equal(onServer(hash), null);
    host = withSteps(await startHost({ profile, env }));
    await host.ready();
    await keepSidebarOpen(host);
    await uploaded(hash);
    await waitFor(async () => (await host.eval(`return location.pathname`)) !== '/', { what: 'the workspace' });
    await goInApp(pagePath);
    await waitFor(async () => (await host.eval(sources('image'))).includes('blob:' + hash), { what: 'the pasted block after the restart' });
  });
});
