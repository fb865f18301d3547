import { afterEach, beforeEach, describe, expect, inject, it } from 'vitest';
import type { Page } from 'playwright-core';
import { harnessModule, openBrowser, openHarness, readUntil, type Session } from './support/browser';

// The harness module web/e2e/harness/modules/menus.ts mounts the editor with its menus on an in-memory page.
const h = harnessModule('menus');

let session: Session;
beforeEach(async () => {
  session = await openBrowser();
  await session.context.grantPermissions(['clipboard-read', 'clipboard-write']);
});
afterEach(() => session.close());

async function open(kind: string, options: { touch?: boolean; holdPages?: boolean } = {}): Promise<Page> {
  const page = await openHarness(session.context, inject('harnessUrl'));
  await h(page, 'mount', kind, options);
  return page;
}

/** Waits until the outline equals `expected`; returns what it holds at the end. */
const outlineBecomes = (page: Page, expected: string[], timeoutMs?: number): Promise<string[]> =>
  readUntil(page, () => h(page, 'outline'), expected, timeoutMs);

/** Presses the block's grip and drags it to the right edge of the block holding `target`. */
async function dragToRightEdge(page: Page, dragged: string, target: string): Promise<void> {
  const source = page.locator('.page-editor [data-content-type]', { hasText: dragged }).last();
  await source.hover();
  const grip = page.getByRole('button', { name: 'Drag to move, click for the menu' });
  await grip.waitFor({ state: 'visible' });
  const from = (await grip.boundingBox())!;
  const box = (await page.locator('.page-editor [data-content-type]', { hasText: target }).last().boundingBox())!;
  await page.mouse.move(from.x + from.width / 2, from.y + from.height / 2);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width - 20, box.y + box.height / 2, { steps: 8 });
  await page.mouse.move(box.x + box.width - 10, box.y + box.height / 2, { steps: 2 });
  await page.mouse.up();
}

describe('the slash menu', () => {
  it('inserts a table when "/" then "tab" is typed and Enter pressed', async () => {
    const page = await open('empty');
    await page.click('.page-editor');
    await page.keyboard.type('/');
    await page.getByRole('listbox', { name: 'Insert a block' }).waitFor({ state: 'visible' });
    await page.keyboard.type('tab');
    await expect.poll(() => page.locator('.slash-menu [role="option"][aria-selected="true"]').textContent()).toContain('Table');
    await page.keyboard.press('Enter');
    expect(await outlineBecomes(page, ['table: ', 'paragraph: '])).toEqual(['table: ', 'paragraph: ']);
    expect(await h(page, 'selectionParent')).toBe('tableCell');
    expect(await page.locator('.slash-menu').isVisible()).toBe(false);
  });

  it('closes on Escape and leaves the typed text', async () => {
    const page = await open('empty');
    await page.click('.page-editor');
    await page.keyboard.type('/quo');
    await page.getByRole('listbox', { name: 'Insert a block' }).waitFor({ state: 'visible' });
    await page.keyboard.press('Escape');
    expect(await page.locator('.slash-menu').isVisible()).toBe(false);
    expect(await h(page, 'outline')).toEqual(['paragraph: /quo']);
  });
});

describe('the selection toolbar', () => {
  it('makes the selected text bold', async () => {
    const page = await open('paragraphs');
    await page.locator('.page-editor [data-content-type]', { hasText: 'Bravo' }).dblclick();
    const bold = page.getByRole('button', { name: 'Bold' });
    await bold.waitFor({ state: 'visible' });
    await bold.click();
    await expect.poll(() => h(page, 'marksOf', 'Bravo')).toEqual(['bold']);
    await expect.poll(() => bold.getAttribute('aria-pressed')).toBe('true');
  });

  it('shows Ask AI disabled, with the reason as its tip, while AI is off', async () => {
    const page = await open('paragraphs');
    await page.locator('.page-editor [data-content-type]', { hasText: 'Alpha' }).dblclick();
    const ask = page.getByRole('button', { name: 'Ask AI' });
    await ask.waitFor({ state: 'visible' });
    expect(await ask.isDisabled()).toBe(true);
    expect(await ask.getAttribute('title')).toBe('AI is turned off in Settings');
  });

  it('links the selection to a bare host name through the link editor, and refuses a script address', async () => {
    const page = await open('paragraphs');
    await page.locator('.page-editor [data-content-type]', { hasText: 'Alpha' }).dblclick();
    await page.keyboard.press('Control+K');
    const field = page.getByRole('textbox', { name: 'Link address' });
    await field.fill('javascript:alert(1)');
    await field.press('Enter');
    expect(await field.getAttribute('aria-invalid')).toBe('true');
    expect(await h(page, 'marksOf', 'Alpha')).toEqual([]);
    await field.fill('example.com');
    await field.press('Enter');
    await expect.poll(() => h(page, 'marksOf', 'Alpha')).toEqual(['link']);
    expect(await page.locator('.page-editor a').getAttribute('href')).toBe('https://example.com');
  });

  it('opens the link editor with Mod-K on the whole link at the caret, holding its address, and keeps a tel address', async () => {
    const page = await open('link');
    await page.locator('.page-editor a', { hasText: 'the guide' }).click();
    expect(await h(page, 'selectionRange').then(([from, to]) => from === to)).toBe(true);
    await page.keyboard.press('Control+K');
    const field = page.getByRole('textbox', { name: 'Link address' });
    await field.waitFor({ state: 'visible' });
    expect(await field.inputValue()).toBe('https://old.example/');
    await field.fill('tel:5551234');
    await field.press('Enter');
    await expect.poll(() => h(page, 'links')).toEqual(['the guide -> tel:5551234']);
  });

  it('makes an equation of the text of one block only: "TeX" is off while the selection spans two', async () => {
    const page = await open('paragraphs');
    await page.locator('.page-editor [data-content-type]', { hasText: 'Alpha' }).click();
    await page.keyboard.press('End');
    await page.keyboard.press('Shift+ArrowDown');
    const tex = page.getByRole('button', { name: 'Inline equation' });
    await tex.waitFor({ state: 'visible' });
    expect(await tex.isDisabled()).toBe(true);
    await tex.click({ force: true });
    expect(await h(page, 'outline')).toEqual(['paragraph: Alpha', 'paragraph: Bravo', 'paragraph: Charlie']);
    await page.locator('.page-editor [data-content-type]', { hasText: 'Bravo' }).dblclick();
    expect(await tex.isDisabled()).toBe(false);
    await tex.click();
    await expect.poll(() => h(page, 'inlineAtoms')).toEqual(['inlineEquation:Bravo']);
    expect(await h(page, 'outline')).toEqual(['paragraph: Alpha', 'paragraph: ', 'paragraph: Charlie']);
  });
});

describe('the selection toolbar’s menus', () => {
  it('turns the selected block into a heading, with the current type ticked', async () => {
    const page = await open('paragraphs');
    await page.locator('.page-editor [data-content-type]', { hasText: 'Bravo' }).dblclick();
    const turnInto = page.getByRole('button', { name: 'Turn into', exact: true });
    await expect.poll(() => turnInto.textContent()).toBe('Text');
    await turnInto.click();
    expect(await page.getByRole('menuitemcheckbox', { name: 'Text' }).getAttribute('aria-checked')).toBe('true');
    await page.getByRole('menuitemcheckbox', { name: 'Heading 1' }).click();
    expect(await outlineBecomes(page, ['paragraph: Alpha', 'heading: Bravo', 'paragraph: Charlie'])).toEqual([
      'paragraph: Alpha',
      'heading: Bravo',
      'paragraph: Charlie',
    ]);
  });

  it('colours the selection, remembers the colour as last used, and removes it with Default', async () => {
    const page = await open('paragraphs');
    await page.locator('.page-editor [data-content-type]', { hasText: 'Charlie' }).dblclick();
    await page.getByRole('button', { name: 'Color' }).click();
    await page.getByRole('button', { name: 'Red text' }).click();
    await expect.poll(() => h(page, 'marksOf', 'Charlie')).toEqual(['textColor']);
    expect(await page.evaluate(() => localStorage.getItem('qb.color.last'))).toBe('{"kind":"text","color":"red"}');
    await page.getByRole('button', { name: 'Color' }).click();
    await page.getByRole('menuitem', { name: 'Last used: Red text' }).waitFor({ state: 'visible' });
    await page.getByRole('button', { name: 'Default text' }).click();
    await expect.poll(() => h(page, 'marksOf', 'Charlie')).toEqual([]);
  });
});

describe('turning selected blocks into a page', () => {
  it('makes a page of two whole blocks titled by their text and mentions it in their place', async () => {
    const page = await open('paragraphs');
    await page.locator('.page-editor [data-content-type]', { hasText: 'Alpha' }).click({ position: { x: 1, y: 5 } });
    await page.keyboard.press('Shift+ArrowDown');
    await page.keyboard.press('Shift+End');
    await page.getByRole('button', { name: 'Turn into page' }).click();
    await expect.poll(() => h(page, 'inlineAtoms')).toEqual(['pageMention:page-from-selection']);
    expect(await h(page, 'outline')).toEqual(['paragraph: ', 'paragraph: Charlie']);
    expect(await h(page, 'createdPages')).toEqual(['Alpha Bravo (2 blocks)']);
  });
});

describe('turning selected blocks into a page while the page changes', () => {
  async function selectAlphaAndBravo(page: Page): Promise<void> {
    await page.locator('.page-editor [data-content-type]', { hasText: 'Alpha' }).click({ position: { x: 1, y: 5 } });
    await page.keyboard.press('Shift+ArrowDown');
    await page.keyboard.press('Shift+End');
    await page.getByRole('button', { name: 'Turn into page' }).click();
  }

  it('puts the mention where the blocks are now when blocks were added above them meanwhile', async () => {
    const page = await open('paragraphs', { holdPages: true });
    await selectAlphaAndBravo(page);
    await h(page, 'insertFirst', 'From elsewhere');
    await h(page, 'releasePage');
    await expect.poll(() => h(page, 'inlineAtoms')).toEqual(['pageMention:page-from-selection']);
    expect(await h(page, 'outline')).toEqual(['paragraph: From elsewhere', 'paragraph: ', 'paragraph: Charlie']);
  });

  it('keeps the blocks as they now are, and says so, when their text changed meanwhile', async () => {
    const page = await open('paragraphs', { holdPages: true });
    await selectAlphaAndBravo(page);
    await h(page, 'appendTo', 'Bravo', ' and more');
    await h(page, 'releasePage');
    await expect.poll(() => h(page, 'noticeLog')).toContain('Copied to “Alpha Bravo”');
    expect(await h(page, 'outline')).toEqual(['paragraph: Alpha', 'paragraph: Bravo and more', 'paragraph: Charlie']);
    expect(await h(page, 'inlineAtoms')).toEqual([]);
  });
});

describe('the block handle and block menu', () => {
  it('opens the block menu from a click on the grip and moves the block down', async () => {
    const page = await open('paragraphs');
    await page.locator('.page-editor [data-content-type]', { hasText: 'Alpha' }).hover();
    await page.getByRole('button', { name: 'Drag to move, click for the menu' }).click();
    await page.getByRole('menuitem', { name: 'Move down' }).click();
    const moved = ['paragraph: Bravo', 'paragraph: Alpha', 'paragraph: Charlie'];
    expect(await outlineBecomes(page, moved)).toEqual(moved);
  });

  it('copies an attachment’s file ID and says so', async () => {
    const page = await open('attachment');
    await page.locator('.page-editor [data-content-type="attachment"]').hover();
    await page.getByRole('button', { name: 'Drag to move, click for the menu' }).click();
    await page.getByRole('menuitem', { name: 'Copy file ID' }).click();
    await expect.poll(() => h(page, 'noticeLog')).toEqual(['Copied']);
    expect(await page.evaluate(() => navigator.clipboard.readText())).toBe('blob:' + 'a'.repeat(64));
  });

  it('adds a block below with "+", typing "/" so the slash menu opens', async () => {
    const page = await open('paragraphs');
    await page.locator('.page-editor [data-content-type]', { hasText: 'Bravo' }).hover();
    await page.getByRole('button', { name: 'Add a block' }).click();
    await page.getByRole('listbox', { name: 'Insert a block' }).waitFor({ state: 'visible' });
    await page.keyboard.type('quote');
    await page.keyboard.press('Enter');
    const added = ['paragraph: Alpha', 'paragraph: Bravo', 'quote: ', 'paragraph: Charlie'];
    expect(await outlineBecomes(page, added)).toEqual(added);
  });

  it('opens with Mod-/ and closes with Escape; Mod-D duplicates the block', async () => {
    const page = await open('paragraphs');
    await page.locator('.page-editor [data-content-type]', { hasText: 'Charlie' }).click();
    await page.keyboard.press('Control+/');
    const menu = page.locator('.block-menu');
    await menu.waitFor({ state: 'visible' });
    await page.keyboard.press('Escape');
    await menu.waitFor({ state: 'hidden' });
    await page.keyboard.press('Control+d');
    const twice = ['paragraph: Alpha', 'paragraph: Bravo', 'paragraph: Charlie', 'paragraph: Charlie'];
    expect(await outlineBecomes(page, twice)).toEqual(twice);
  });
});

describe('dragging blocks by their handle', () => {
  it('makes two columns on a block’s right edge, then a third', async () => {
    const page = await open('paragraphs');
    await dragToRightEdge(page, 'Bravo', 'Alpha');
    const two = ['columnList: ', '  column: ', '    paragraph: Alpha', '  column: ', '    paragraph: Bravo', 'paragraph: Charlie'];
    expect(await outlineBecomes(page, two)).toEqual(two);
    await dragToRightEdge(page, 'Charlie', 'Bravo');
    const three = [
      'columnList: ',
      '  column: ',
      '    paragraph: Alpha',
      '  column: ',
      '    paragraph: Bravo',
      '  column: ',
      '    paragraph: Charlie',
    ];
    expect(await outlineBecomes(page, three)).toEqual(three);
  });

  it('nests a block under another when dropped on its lower half, indented', async () => {
    const page = await open('paragraphs');
    const source = page.locator('.page-editor [data-content-type]', { hasText: 'Charlie' });
    await source.hover();
    const grip = (await page.getByRole('button', { name: 'Drag to move, click for the menu' }).boundingBox())!;
    const box = (await page.locator('.page-editor [data-content-type]', { hasText: 'Alpha' }).boundingBox())!;
    await page.mouse.move(grip.x + grip.width / 2, grip.y + grip.height / 2);
    await page.mouse.down();
    await page.mouse.move(box.x + 120, box.y + box.height * 0.75, { steps: 10 });
    await page.mouse.up();
    const nested = ['paragraph: Alpha', '  paragraph: Charlie', 'paragraph: Bravo'];
    expect(await outlineBecomes(page, nested)).toEqual(nested);
  });

  it('changes nothing on a right-edge drop on the third column of a 5-column layout', async () => {
    const page = await open('fiveColumns');
    const before = await h(page, 'outline');
    await dragToRightEdge(page, 'Loose', 'Three');
    await page.waitForTimeout(200);
    expect(await h(page, 'outline')).toEqual(before);
  });
});

describe('the editing bar on touch devices', () => {
  it('shows while the editor is focused, switches the block to a checklist and back, and hides with the keyboard', async () => {
    const page = await open('paragraphs', { touch: true });
    const bar = page.getByRole('toolbar', { name: 'Editing' });
    expect(await bar.isVisible()).toBe(false);
    await page.locator('.page-editor [data-content-type]', { hasText: 'Bravo' }).click();
    await bar.waitFor({ state: 'visible' });
    const checklist = bar.getByRole('button', { name: 'Checklist' });
    await checklist.click();
    expect(await outlineBecomes(page, ['paragraph: Alpha', 'checkListItem: Bravo', 'paragraph: Charlie'])).toContain('checkListItem: Bravo');
    await expect.poll(() => checklist.getAttribute('aria-pressed')).toBe('true');
    await checklist.click();
    expect(await outlineBecomes(page, ['paragraph: Alpha', 'paragraph: Bravo', 'paragraph: Charlie'])).toContain('paragraph: Bravo');
    await bar.getByRole('button', { name: 'Insert a block' }).click();
    await page.getByRole('listbox', { name: 'Insert a block' }).waitFor({ state: 'visible' });
    expect(await h(page, 'outline')).toContain('paragraph: Bravo /');
    await bar.getByRole('button', { name: 'Hide keyboard' }).click();
    await bar.waitFor({ state: 'hidden' });
  });

  it('opens the link editor from "Link" on the link at the caret, and offers nothing to link elsewhere', async () => {
    const page = await open('link', { touch: true });
    const bar = page.getByRole('toolbar', { name: 'Editing' });
    const link = bar.getByRole('button', { name: 'Link' });
    await page.locator('.page-editor [data-content-type]', { hasText: 'today' }).click({ position: { x: 4, y: 8 } });
    await bar.waitFor({ state: 'visible' });
    await expect.poll(() => link.isDisabled()).toBe(true);
    await page.locator('.page-editor a', { hasText: 'the guide' }).click();
    await expect.poll(() => link.isDisabled()).toBe(false);
    await link.click();
    const field = page.getByRole('textbox', { name: 'Link address' });
    await field.waitFor({ state: 'visible' });
    expect(await field.inputValue()).toBe('https://old.example/');
    await field.fill('docs.example');
    await field.press('Enter');
    await expect.poll(() => h(page, 'links')).toEqual(['the guide -> https://docs.example']);
  });

  it('stays away on a fine pointer', async () => {
    const page = await open('paragraphs');
    await page.locator('.page-editor [data-content-type]', { hasText: 'Bravo' }).click();
    await page.waitForTimeout(100);
    expect(await page.getByRole('toolbar', { name: 'Editing' }).isVisible()).toBe(false);
  });
});

describe('the paste menu', () => {
  const menu = (page: Page) => page.getByRole('listbox', { name: 'Paste as' });
  const choice = (page: Page, label: string) => menu(page).getByRole('option', { name: new RegExp('^' + label) });

  async function paste(page: Page, url: string): Promise<void> {
    await page.evaluate((text) => navigator.clipboard.writeText(text), url);
    await page.keyboard.press('Control+V');
  }

  async function pasteUrl(page: Page, url: string): Promise<void> {
    await page.click('.page-editor');
    await paste(page, url);
    await menu(page).waitFor({ state: 'visible' });
  }

  it('turns a lone pasted address into a card', async () => {
    const page = await open('empty');
    await pasteUrl(page, 'https://example.com/article');
    await choice(page, 'Card').click();
    expect(await outlineBecomes(page, ['bookmark: '])).toEqual(['bookmark: ']);
  });

  it('removes the pasted address on Cancel, and keeps it as a link on Link', async () => {
    const page = await open('empty');
    await pasteUrl(page, 'https://example.com/a');
    await choice(page, 'Cancel').click();
    expect(await outlineBecomes(page, ['paragraph: '])).toEqual(['paragraph: ']);
    await pasteUrl(page, 'https://example.com/b');
    await choice(page, 'Link').click();
    expect(await outlineBecomes(page, ['paragraph: https://example.com/b'])).toEqual(['paragraph: https://example.com/b']);
  });

  it('is used from the keyboard: the arrows walk the choices, Enter takes one, and the editor names the one highlighted', async () => {
    const page = await open('empty');
    await pasteUrl(page, 'https://example.com/article');
    const editor = page.locator('.page-editor');
    const menuId = await menu(page).getAttribute('id');
    expect(await editor.getAttribute('aria-controls')).toBe(menuId);
    expect(await editor.getAttribute('aria-activedescendant')).toBe(await choice(page, 'Link').getAttribute('id'));
    await page.keyboard.press('ArrowDown');
    expect(await choice(page, 'Card').getAttribute('aria-selected')).toBe('true');
    expect(await editor.getAttribute('aria-activedescendant')).toBe(await choice(page, 'Card').getAttribute('id'));
    await page.keyboard.press('Enter');
    expect(await outlineBecomes(page, ['bookmark: '])).toEqual(['bookmark: ']);
    await menu(page).waitFor({ state: 'hidden' });
    expect(await editor.getAttribute('aria-activedescendant')).toBeNull();
  });

  it('stays closed when the address is pasted into a block that holds text', async () => {
    const page = await open('paragraphs');
    await page.locator('.page-editor [data-content-type]', { hasText: 'Alpha' }).click();
    await page.keyboard.press('End');
    await page.keyboard.type(' ');
    await paste(page, 'https://example.com/x');
    await expect.poll(() => h(page, 'links')).toEqual(['https://example.com/x -> https://example.com/x']);
    await page.waitForTimeout(100);
    expect(await page.locator('.paste-menu').isVisible()).toBe(false);
  });
});

describe('the page, mention and emoji menus', () => {
  it('mentions tomorrow from "@tom" and a page from "[[road"', async () => {
    const page = await open('empty');
    await page.click('.page-editor');
    await page.keyboard.type('@tom');
    const mention = page.getByRole('listbox', { name: 'Mention a page or date' });
    await expect.poll(() => mention.locator('[role="option"][aria-selected="true"]').textContent()).toContain('Tomorrow');
    await page.keyboard.press('Enter');
    await page.keyboard.type('[[road');
    const pages = page.getByRole('listbox', { name: 'Link to a page' });
    await expect.poll(() => pages.locator('[role="option"]').first().locator('.editor-menu-label').textContent()).toBe('Roadmap');
    await page.keyboard.press('Enter');
    await expect.poll(() => h(page, 'inlineAtoms')).toEqual(['dateMention:2026-12-09', 'pageMention:page-roadmap']);
  });

  it('creates a page with the query as title, and "Link to page" inserts a page link block', async () => {
    const page = await open('empty');
    await page.click('.page-editor');
    await page.keyboard.type('/link to page');
    await page.keyboard.press('Enter');
    await page.keyboard.type('Fresh idea');
    const pages = page.getByRole('listbox', { name: 'Link to a page' });
    await expect.poll(() => pages.locator('[role="option"]').last().textContent()).toBe('Create page “Fresh idea”');
    await pages.locator('[role="option"]').last().click();
    await expect.poll(() => h(page, 'inlineAtoms')).toEqual(['pageLink:new-page-1']);
    expect(await h(page, 'createdPages')).toEqual(['Fresh idea']);
  });

  it('offers emoji from two characters of ":" and inserts the chosen one', async () => {
    const page = await open('empty');
    await page.click('.page-editor');
    await page.keyboard.type('Good :+1');
    const emoji = page.getByRole('listbox', { name: 'Emoji' });
    await expect.poll(() => emoji.locator('[role="option"]').first().textContent()).toContain('thumbs up');
    await page.keyboard.press('Enter');
    await expect.poll(() => h(page, 'outline')).toEqual(['paragraph: Good 👍️']);
  });
});
