import { afterEach, beforeEach, describe, expect, inject, it } from 'vitest';
import { createHash } from 'node:crypto';
import { readdirSync, readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import type { Page } from 'playwright-core';
import { firstStart, pageEditor } from './support/app';
import { openBrowser, type Session } from './support/browser';

// The browser build's pages carry the policy the desktop host sends: the directives of config/app.json, script-src
// with the hashes of every script file and of the page's own inline script, as the host adds them.

const dist = resolve(__dirname, '../dist-browser');
const html = () => readFileSync(join(dist, 'index.html'), 'utf8');
const sha256 = (bytes: Buffer | string) => `'sha256-${createHash('sha256').update(bytes).digest('base64')}'`;

function metaPolicy(document: string): string | null {
  const meta = /<meta http-equiv="Content-Security-Policy" content="([^"]*)"/.exec(document);
  return meta ? meta[1].replace(/&quot;/g, '"').replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&amp;/g, '&') : null;
}

function directivesOf(policy: string): Map<string, string[]> {
  return new Map(policy.split(';').map((part) => part.trim().split(/\s+/)).map(([name, ...sources]) => [name, sources]));
}

describe('the content security policy of the browser build', () => {
  it('is the host’s, with the hashes of every script file and of the inline theme script, ahead of every script', () => {
    const document = html();
    const policy = metaPolicy(document);
    expect(policy).not.toBeNull();
    expect(document.indexOf('Content-Security-Policy')).toBeLessThan(document.toLowerCase().indexOf('<script'));
    const host = (JSON.parse(readFileSync(resolve(__dirname, '../../config/app.json'), 'utf8')) as { security: { csp: [string, string[]][] } }).security.csp;
    const directives = directivesOf(policy!);
    expect([...directives.keys()]).toEqual(host.map(([name]) => name));
    const files = readdirSync(dist, { recursive: true, withFileTypes: true })
      .filter((entry) => entry.isFile() && /\.m?js$/.test(entry.name))
      .map((entry) => sha256(readFileSync(join(entry.parentPath, entry.name))))
      .sort();
    const theme = /<script>([\s\S]*?)<\/script>/.exec(document)![1];
    expect(theme).toContain('quillbranch-theme');
    for (const [name, sources] of host) {
      expect(directives.get(name)).toEqual(name === 'script-src' ? [...sources, ...files, sha256(theme)] : sources);
    }
    expect(files.length).toBeGreaterThan(0);
    // Scripts and plugins from anywhere else are refused: script-src names no other place, and objects fall back
    // to default-src.
    expect(directives.get('script-src')!.filter((source) => !source.startsWith("'sha256-"))).toEqual(["'self'", "'wasm-unsafe-eval'"]);
    expect(directives.has('object-src') ? directives.get('object-src') : directives.get('default-src')).toEqual(["'self'"]);
  });
});

describe('the app under its policy in Chromium', () => {
  let session: Session;
  beforeEach(async () => {
    session = await openBrowser();
  });
  afterEach(() => session.close());

  /** Every policy violation the page reports, as "directive blocked-address". */
  async function watchViolations(page: Page): Promise<() => Promise<string[]>> {
    await page.addInitScript(() => {
      const seen: string[] = [];
      (window as unknown as { violations: string[] }).violations = seen;
      document.addEventListener('securitypolicyviolation', (event) => seen.push(`${event.effectiveDirective} ${event.blockedURI}`));
    });
    return () => page.evaluate(() => (window as unknown as { violations: string[] }).violations);
  }

  it('boots, makes a workspace and edits a page with nothing refused but probes for eval, and refuses an inline script', async () => {
    const page = await session.context.newPage();
    const violations = await watchViolations(page);
    await firstStart(page);
    await pageEditor(page).click();
    await page.keyboard.type('Written under the policy');
    await expect.poll(() => pageEditor(page).textContent()).toContain('Written under the policy');
    // Libraries try `new Function` once to see whether they may compile; that is refused and they do without.
    expect((await violations()).filter((entry) => entry !== 'script-src eval')).toEqual([]);

    const ran = await page.evaluate(async () => {
      const script = document.createElement('script');
      script.textContent = 'window.injectedRan = true';
      document.head.appendChild(script);
      await new Promise((done) => setTimeout(done, 50));
      return (window as unknown as { injectedRan?: boolean }).injectedRan === true;
    });
    expect(ran).toBe(false);
    await expect.poll(violations).toContain('script-src-elem inline');
  });
});
