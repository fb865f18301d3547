import { afterEach, beforeEach, describe, expect, inject, it } from 'vitest';
import { harnessModule, openBrowser, openHarness, type Session } from './support/browser';

// The harness module web/e2e/harness/modules/files.ts runs picture preparation with the real worker.
const h = harnessModule('files');

let session: Session;
beforeEach(async () => (session = await openBrowser()));
afterEach(() => session.close());

describe('picture preparation in Chromium', () => {
  it('scales a 4000 × 3000 PNG to 2400 × 1800 WebP', async () => {
    const page = await openHarness(session.context, inject('harnessUrl'));
    expect(await h(page, 'prepareCase', 'big-png')).toEqual({ unchanged: false, type: 'image/webp', width: 2400, height: 1800, workers: 1 });
  });

  it('keeps a 10 MB GIF unchanged without a worker', async () => {
    const page = await openHarness(session.context, inject('harnessUrl'));
    expect(await h(page, 'prepareCase', 'gif')).toMatchObject({ unchanged: true, type: 'image/gif', workers: 0 });
  });

  it.each([
    ['an SVG', 'svg', 'Unsupported file type. Use a JPEG, PNG, WebP, GIF or AVIF image.', 0],
    ['bytes that only start like a PNG', 'junk', 'This image could not be read. Try another file.', 1],
  ])('refuses %s', async (_name, kind, error, workers) => {
    const page = await openHarness(session.context, inject('harnessUrl'));
    expect(await h(page, 'prepareCase', kind)).toMatchObject({ error, workers });
  });
});
