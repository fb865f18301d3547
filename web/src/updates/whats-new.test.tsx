// @vitest-environment happy-dom
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { reactRootPerTest } from '../testing/react-root';
import { CHANGELOG, type ChangelogEntry } from './changelog';
import { entriesToShow, ItemText, OPEN_DELAY_MS, SEEN_KEY, WhatsNewAuto, WhatsNewButton } from './whats-new';

const root = reactRootPerTest();

const entry = (id: string, title = id): ChangelogEntry => ({ id, date: id.slice(0, 10), title, items: [`about ${title}`] });
const LIST = [entry('2026-12-20-c', 'Third'), entry('2026-12-18-b', 'Second'), entry('2026-12-16-a', 'First')];
const shownTitles = () => [...document.querySelectorAll('[data-entry] h3')].map((h) => h.textContent);

describe('what is new', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    localStorage.clear();
  });
  afterEach(() => vi.useRealTimers());

  it.each<[string | null, string[]]>([
    [null, []],
    ['2026-12-20-c', []],
    ['2026-12-16-a', ['2026-12-20-c', '2026-12-18-b']],
    ['2026-12-21-from-a-newer-build', []],
    ['2026-12-20-renamed', []],
    ['2026-12-01-long-gone', ['2026-12-20-c', '2026-12-18-b', '2026-12-16-a']],
    ['no-date', ['2026-12-20-c', '2026-12-18-b', '2026-12-16-a']],
  ])('for seen id %s shows %j', (seen, ids) => {
    expect(entriesToShow(LIST, seen).map((e) => e.id)).toEqual(ids);
  });

  it('shows at most ten entries', () => {
    const long = Array.from({ length: 12 }, (_, i) => entry(`2026-11-${String(30 - i).padStart(2, '0')}-x`));
    expect(entriesToShow(long, 'gone')).toHaveLength(10);
  });

  it('stores the newest id on a first start and shows nothing', async () => {
    root.render(<WhatsNewAuto list={LIST} />);
    await act(() => vi.advanceTimersByTimeAsync(OPEN_DELAY_MS));
    expect(localStorage.getItem(SEEN_KEY)).toBe('2026-12-20-c');
    expect(document.querySelector('[role="dialog"]')).toBeNull();
  });

  it('shows the two new entries newest first, and closing stores the newest id', async () => {
    localStorage.setItem(SEEN_KEY, '2026-12-16-a');
    root.render(<WhatsNewAuto list={LIST} />);
    await act(() => vi.advanceTimersByTimeAsync(OPEN_DELAY_MS - 1));
    expect(document.querySelector('[role="dialog"]')).toBeNull();
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(document.querySelector('[role="dialog"] h2')?.textContent).toBe("What's new in Norvane");
    expect(shownTitles()).toEqual(['Third', 'Second']);
    const gotIt = [...document.querySelectorAll('button')].find((b) => b.textContent === 'Got it')!;
    act(() => gotIt.click());
    expect(localStorage.getItem(SEEN_KEY)).toBe('2026-12-20-c');
    expect(document.querySelector('[role="dialog"]')).toBeNull();
  });

  it('waits for another dialog to close', async () => {
    localStorage.setItem(SEEN_KEY, '2026-12-18-b');
    const other = document.createElement('div');
    other.setAttribute('role', 'alertdialog');
    document.body.appendChild(other);
    root.render(<WhatsNewAuto list={LIST} />);
    await act(() => vi.advanceTimersByTimeAsync(OPEN_DELAY_MS * 5));
    expect(shownTitles()).toEqual([]);
    await act(async () => other.remove());
    expect(shownTitles()).toEqual(['Third']);
  });

  it('opens the whole list from the settings button and stores nothing', () => {
    root.render(<WhatsNewButton />);
    act(() => (document.querySelector('button') as HTMLButtonElement).click());
    expect(shownTitles()).toEqual(CHANGELOG.map((e) => e.title));
    expect(document.querySelector('[data-entry] p')?.textContent).toBe('2026-12-16 · Norvane 0.13.0');
    act(() => [...document.querySelectorAll('button')].find((b) => b.textContent === 'Got it')!.click());
    expect(localStorage.getItem(SEEN_KEY)).toBeNull();
  });

  it('renders bold runs and https links only', () => {
    root.render(<ItemText text="**Columns** and [docs](https://norvane.app/docs) but [bad](javascript:alert(1)) **un*closed**" />);
    expect(root.container.querySelector('strong')?.textContent).toBe('Columns');
    const links = root.container.querySelectorAll('a');
    expect(links).toHaveLength(1);
    expect(links[0].getAttribute('href')).toBe('https://norvane.app/docs');
    expect(links[0].getAttribute('rel')).toBe('noreferrer noopener');
    expect(links[0].getAttribute('target')).toBe('_blank');
    expect(root.container.textContent).toContain('[bad](javascript:alert(1))');
  });

  it('ships the release list in order, each entry with its item count', () => {
    expect(CHANGELOG.map((e) => [e.id, e.version, e.items.length])).toEqual([
      ['2026-12-16-columns', '0.13.0', 10],
      ['2026-12-14-folders', '0.12.0', 5],
      ['2026-12-12-canvas-video-audio', '0.11.0', 10],
      ['2026-12-11-pins-and-whats-new', '0.10.0', 6],
    ]);
    for (const e of CHANGELOG) expect(e.id.startsWith(e.date)).toBe(true);
  });
});
