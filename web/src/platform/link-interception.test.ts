// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installLinkInterception } from './link-interception';

let remove: () => void;
const navigate = vi.fn();
const openExternal = vi.fn(async (_url: string) => {});

function mount(html: string): HTMLElement {
  document.body.innerHTML = html;
  return document.body;
}

function click(selector: string, init: MouseEventInit = {}): MouseEvent {
  const event = new MouseEvent('click', { bubbles: true, cancelable: true, button: 0, ...init });
  document.querySelector(selector)!.dispatchEvent(event);
  return event;
}

beforeEach(() => {
  navigate.mockClear();
  openExternal.mockClear();
  remove = installLinkInterception({
    navigate,
    openExternal,
    serverUrl: () => 'https://notes.example.org',
    pageOrigin: 'http://norvane.localhost',
  });
});
afterEach(() => remove());

describe('link interception', () => {
  it('moves inside the application for a link to one of its pages', () => {
    mount('<a id="l" href="/w/ws1/p/pg1"><span id="inner">Page</span></a>');
    const event = click('#inner');
    expect(event.defaultPrevented).toBe(true);
    expect(navigate).toHaveBeenCalledWith('/w/ws1/p/pg1');
    expect(openExternal).not.toHaveBeenCalled();
  });

  it('opens an outside page through the platform and stays', () => {
    mount('<a id="l" href="https://example.com/a">out</a>');
    const event = click('#l');
    expect(event.defaultPrevented).toBe(true);
    expect(openExternal).toHaveBeenCalledWith('https://example.com/a');
  });

  it('swallows the refusal of a plain-HTTP address', async () => {
    openExternal.mockRejectedValueOnce(new Error('Links that start with http: are not opened'));
    mount('<a id="l" href="http://example.com/">out</a>');
    const event = click('#l');
    expect(event.defaultPrevented).toBe(true);
    await Promise.resolve();
  });

  it.each([
    ['a held Ctrl key', { ctrlKey: true }],
    ['a held Meta key', { metaKey: true }],
    ['a held Shift key', { shiftKey: true }],
    ['a held Alt key', { altKey: true }],
    ['the middle button', { button: 1 }],
  ])('leaves a click with %s to the webview', (_what, init) => {
    mount('<a id="l" href="https://example.com/">out</a>');
    expect(click('#l', init).defaultPrevented).toBe(false);
    expect(openExternal).not.toHaveBeenCalled();
  });

  it.each([
    ['a download link', '<a id="l" href="https://example.com/f.zip" download>f</a>'],
    ['a link inside the editor', '<div contenteditable="TRUE"><p><a id="l" href="https://example.com/">x</a></p></div>'],
    ['an element without a link', '<span id="l">text</span>'],
    ['a link without an address', '<a id="l">anchor</a>'],
    ['a script address', '<a id="l" href="javascript:alert(1)">x</a>'],
    ['another page of our own origin', '<a id="l" href="/settings">x</a>'],
  ])('leaves %s alone', (_what, html) => {
    mount(html);
    expect(click('#l').defaultPrevented).toBe(false);
    expect(navigate).not.toHaveBeenCalled();
    expect(openExternal).not.toHaveBeenCalled();
  });

  it('leaves a click that something else already cancelled', () => {
    mount('<a id="l" href="https://example.com/">out</a>');
    const event = new MouseEvent('click', { bubbles: true, cancelable: true });
    event.preventDefault();
    document.querySelector('#l')!.dispatchEvent(event);
    expect(openExternal).not.toHaveBeenCalled();
  });

  it('does nothing once removed', () => {
    remove();
    mount('<a id="l" href="https://example.com/">out</a>');
    expect(click('#l').defaultPrevented).toBe(false);
    expect(openExternal).not.toHaveBeenCalled();
  });
});
