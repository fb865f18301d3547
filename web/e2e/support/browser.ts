import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium, type BrowserContext, type Page } from 'playwright-core';

function findChromium(): string {
  if (process.env.CHROMIUM_PATH) return process.env.CHROMIUM_PATH;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    try {
      return execFileSync('which', [name], { encoding: 'utf8' }).trim();
    } catch {
      // try the next name
    }
  }
  throw new Error('No Chromium found on PATH; install Debian\'s "chromium" or set CHROMIUM_PATH.');
}

// The machine has no network beyond loopback: keep Chromium from reaching out at all.
const CLOSED_NETWORK_ARGS = [
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--disable-default-apps',
];

export interface Session {
  context: BrowserContext;
  /** Closes the browser and removes its profile. */
  close(): Promise<void>;
}

/** A fresh persistent profile, so OPFS, Web Locks and storage behave as in a real browser. */
export async function openBrowser(options: { profileDir?: string; args?: string[] } = {}): Promise<Session> {
  const ownProfile = !options.profileDir;
  const profileDir = options.profileDir ?? mkdtempSync(join(tmpdir(), 'norvane-e2e-'));
  const context = await chromium.launchPersistentContext(profileDir, {
    executablePath: findChromium(),
    headless: true,
    args: [...CLOSED_NETWORK_ARGS, ...(options.args ?? [])],
  });
  // First-use hints would open over whatever a test is doing; a test of a hint clears the flag itself.
  await context.addInitScript(() => localStorage.setItem('qb:hints-off', '1'));
  return {
    context,
    async close() {
      await context.close();
      if (ownProfile) rmSync(profileDir, { recursive: true, force: true });
    },
  };
}

/** Opens the harness page and waits until its modules are exposed on window.harness. */
export async function openHarness(context: BrowserContext, harnessUrl: string) {
  const page = await context.newPage();
  await page.goto(harnessUrl + '/');
  await page.waitForSelector('body[data-ready="1"]', { state: 'attached' });
  return page;
}

type HarnessModules = Record<string, Record<string, (...args: unknown[]) => unknown>>;

/** Calls a function of a harness module (web/e2e/harness/modules/<module>.ts) in the page; resolves to its result. */
export function callHarness<T = any>(page: Page, module: string, fn: string, ...args: unknown[]): Promise<T> {
  return page.evaluate(
    ([module, fn, args]) => (window as unknown as { harness: HarnessModules }).harness[module]![fn]!(...args),
    [module, fn, args] as const,
  ) as Promise<T>;
}

/** The calls of one harness module, as `h(page, fn, ...args)`. */
export const harnessModule =
  (module: string) =>
  <T = any>(page: Page, fn: string, ...args: unknown[]): Promise<T> =>
    callHarness<T>(page, module, fn, ...args);

/** Reads until the value equals `expected` or the time is up; returns the last value read, for the caller to assert. */
export async function readUntil<T>(page: Page, read: () => Promise<T>, expected: T, timeoutMs = 15000): Promise<T> {
  const start = Date.now();
  let value = await read();
  while (JSON.stringify(value) !== JSON.stringify(expected) && Date.now() - start < timeoutMs) {
    await page.waitForTimeout(25);
    value = await read();
  }
  return value;
}
