import { afterEach, beforeEach, describe, expect, inject, it } from 'vitest';
import type { Page } from 'playwright-core';
import { harnessModule, openBrowser, openHarness, readUntil, type Session } from './support/browser';

// The harness module web/e2e/harness/modules/blocks.ts mounts the editor on pages of code blocks or equations.
const h = harnessModule('blocks');

let session: Session;
beforeEach(async () => {
  session = await openBrowser();
});
afterEach(() => session.close());

async function open(kind: string, options: { readOnly?: boolean; frames?: boolean } = {}): Promise<Page> {
  const page = await openHarness(session.context, inject('harnessUrl'));
  await h(page, 'mount', kind, options);
  return page;
}

describe('code blocks', () => {
  it('shows the language and highlights known ones only', async () => {
    const page = await open('code');
    await page.getByRole('button', { name: 'Language: TypeScript' }).waitFor();
    await page.locator('.page-editor [data-content-type="codeBlock"] .hljs-keyword', { hasText: 'const' }).first().waitFor();
    await page.getByRole('button', { name: 'Language: brainfuck' }).waitFor();
    const second = page.locator('.page-editor [data-content-type="codeBlock"]').nth(1);
    expect(await second.locator('[class^="hljs-"]').count()).toBe(0);
  });

  it('picks a language from the picker with the keyboard', async () => {
    const page = await open('code');
    await page.getByRole('button', { name: 'Language: brainfuck' }).click();
    await page.getByRole('textbox', { name: 'Search languages' }).fill('c');
    const options = page.getByRole('listbox', { name: 'Languages' }).getByRole('option');
    expect((await options.allTextContents()).slice(0, 4)).toEqual(['Auto-detect', 'C', 'C++', 'C#']);
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Enter');
    expect(await readUntil(page, () => h(page, 'languages'), ['TS ', 'cpp'])).toEqual(['TS ', 'cpp']);
    await page.getByRole('button', { name: 'Language: C++' }).waitFor();
  });
});

describe('equations', () => {
  it('renders the formulas and removes an inline equation saved empty', async () => {
    const page = await open('equations');
    await page.locator('.page-editor [data-content-type="equation"] .katex').waitFor();
    await page.locator('.page-editor [data-node-type="inlineEquation"] .katex').click();
    const source = page.getByRole('textbox', { name: 'LaTeX source' });
    await source.waitFor();
    expect(await source.inputValue()).toBe('x');
    await source.fill('  ');
    await page.keyboard.press('Enter');
    expect(await readUntil(page, () => h(page, 'latexes'), ['a^2'])).toEqual(['a^2']);
  });

  it('keeps a block equation saved empty, showing "Add an equation"', async () => {
    const page = await open('equations');
    await page.locator('.page-editor [data-content-type="equation"]').click();
    const source = page.getByRole('textbox', { name: 'LaTeX source' });
    await source.fill('');
    await page.getByText('Type LaTeX to see a preview').waitFor();
    await page.keyboard.press('Enter');
    expect(await readUntil(page, () => h(page, 'latexes'), ['x', ''])).toEqual(['x', '']);
    await page.locator('.page-editor [data-content-type="equation"]', { hasText: 'Add an equation' }).waitFor();
  });

  it('opens the editor of a new "$$" equation, and Escape leaves it unchanged', async () => {
    const page = await open('empty');
    await page.click('.page-editor');
    await page.keyboard.type('$$ ');
    const source = page.getByRole('textbox', { name: 'LaTeX source' });
    await source.waitFor();
    await page.keyboard.type('\\sqrt{2}');
    await page.locator('.equation-preview .katex').waitFor();
    await page.keyboard.press('Escape');
    expect(await h(page, 'latexes')).toEqual(['']);
    await page.locator('.page-editor [data-content-type="equation"]').click();
    await source.fill('\\frac{1}');
    await page.keyboard.press('Shift+Enter');
    expect(await source.inputValue()).toBe('\\frac{1}\n');
    await page.keyboard.press('Enter');
    const block = page.locator('.page-editor [data-content-type="equation"][data-state="error"]');
    await block.waitFor();
    expect(await block.getAttribute('title')).not.toMatch(/^KaTeX/);
  });
});

describe('blocks the host draws', () => {
  it('draws a canvas frame only once it comes within 1200 pixels, and says so without the callback', async () => {
    const page = await open('frames', { frames: true });
    await page.waitForTimeout(300);
    expect(await h(page, 'renderedFrames')).toEqual([]);
    const frame = page.locator('.page-editor [data-content-type="canvasFrame"]');
    const top = (await frame.boundingBox())!.y;
    await page.evaluate((y) => window.scrollTo(0, y - window.innerHeight - 1100), top);
    expect(await readUntil(page, () => h(page, 'renderedFrames'), ['f1'])).toEqual(['f1']);
    await page.evaluate(() => window.scrollTo(0, 0));
    await page.waitForTimeout(200);
    expect(await h(page, 'renderedFrames')).toEqual(['f1']);

    await h(page, 'mount', 'frames');
    await page.locator('.page-editor [data-content-type="canvasFrame"]', { hasText: 'Canvas frames are not available here' }).waitFor({ state: 'attached' });
  });
});
