// Database screens in the page: a table of N rows mounted alone, stepped through from the keyboard, for the
// browser tests and the benchmark (bench/database-screens.sh).
import { buildDatabase, mountDatabase, mountPlainList } from '../../../src/databases/screens/testing/database-bench';

let mounted: { unmount: () => void } | null = null;

const frame = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));

export async function mountTable(count: number, height = 800) {
  mounted?.unmount();
  const table = mountDatabase(buildDatabase(count), height);
  table.render();
  mounted = table;
  await frame();
  return mountedRows();
}

export function mountedRows(): number {
  return document.querySelectorAll('[role="row"][data-row-id]').length;
}

/** Rows fully inside the table's scroller. */
export function visibleRows(): number {
  const scroller = document.querySelector('[data-table-scroller]')!.getBoundingClientRect();
  return [...document.querySelectorAll('[role="row"][data-row-id]')].filter((row) => {
    const box = row.getBoundingClientRect();
    return box.bottom > scroller.top && box.top < scroller.bottom;
  }).length;
}

/** Presses a key on the grid `times` times, letting the page draw now and then. */
export async function pressOnGrid(key: string, times: number) {
  const grid = document.querySelector<HTMLElement>('[role="grid"]')!;
  grid.focus();
  for (let i = 0; i < times; i++) {
    grid.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
    // React commits a key's update in a microtask, as it does between two real key presses.
    await Promise.resolve();
    if (i % 200 === 199) await frame();
  }
  await frame();
  await frame();
}

/** The active cell's row title and whether the cell lies inside the scroller. */
export function activeCell(): { text: string; inView: boolean } | null {
  const cell = document.querySelector<HTMLElement>('[role="gridcell"][aria-selected="true"]');
  if (!cell) return null;
  const scroller = document.querySelector('[data-table-scroller]')!.getBoundingClientRect();
  const box = cell.getBoundingClientRect();
  return { text: cell.innerText.replace(/\s*Open$/, '').replace(/^📄/, '').trim(), inView: box.top >= scroller.top && box.bottom <= scroller.bottom };
}

export { buildDatabase, mountDatabase, mountPlainList };

/** Scrolls the table to its end and clicks the title cell of the row with that title. */
export async function clickTitleNearEnd(title: string) {
  const scroller = document.querySelector<HTMLElement>('[data-table-scroller]')!;
  scroller.scrollTop = scroller.scrollHeight;
  await frame();
  await frame();
  const row = [...document.querySelectorAll<HTMLElement>('[role="row"][data-row-id]')].find((candidate) =>
    candidate.querySelector('[role="gridcell"]')?.textContent?.includes(title + 'Open'),
  );
  row?.querySelector<HTMLElement>('[role="gridcell"]')?.click();
  await frame();
  return row !== undefined;
}

/** What a piece of work cost: its time, the longest main-thread task and the longest gap between frames. */
async function measure(work: () => Promise<void>): Promise<{ ms: number; longest: number; gap: number }> {
  let longest = 0;
  const observer = new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) longest = Math.max(longest, entry.duration);
  });
  observer.observe({ type: 'longtask', buffered: false });
  let gap = 0;
  let last = performance.now();
  let watching = true;
  const tick = (now: number) => {
    gap = Math.max(gap, now - last);
    last = now;
    if (watching) requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
  const start = performance.now();
  await work();
  const ms = performance.now() - start;
  watching = false;
  await new Promise((resolve) => setTimeout(resolve, 50));
  observer.disconnect();
  return { ms, longest, gap };
}

/** Scrolls a scroller from top to bottom in steps of one view, a frame each. */
async function scrollThrough(scroller: HTMLElement, mountedMax: { value: number }) {
  while (scroller.scrollTop + scroller.clientHeight < scroller.scrollHeight - 1) {
    scroller.scrollTop += scroller.clientHeight;
    await new Promise((resolve) => requestAnimationFrame(resolve));
    mountedMax.value = Math.max(mountedMax.value, mountedRows());
  }
}

export type Round = { render: { ms: number; longest: number; gap: number }; scroll: { ms: number; longest: number; gap: number }; mounted: number };

/** One round: first render of the table (or the plain list) and a scroll from top to bottom. */
export async function benchTable(kind: 'table' | 'wrap' | 'plain', count: number): Promise<Round> {
  mounted?.unmount();
  const built = buildDatabase(count, false, kind === 'wrap');
  const view = kind === 'plain' ? mountPlainList(built.titles) : mountDatabase(built);
  mounted = view;
  const render = await measure(async () => {
    view.render();
    await frame();
  });
  const most = { value: mountedRows() };
  const scroller = document.querySelector<HTMLElement>('[data-table-scroller]')!;
  const scroll = await measure(() => scrollThrough(scroller, most));
  view.unmount();
  mounted = null;
  return { render, scroll, mounted: most.value };
}

/** Dispatches a pointer event as a mouse would, at a point of the page. */
function pointer(target: EventTarget, type: string, x: number, y: number) {
  target.dispatchEvent(new PointerEvent(type, { bubbles: true, cancelable: true, clientX: x, clientY: y, pointerId: 1, pointerType: 'mouse', isPrimary: true, button: 0, buttons: type === 'pointerup' ? 0 : 1 }));
}

/** Drags the first card of the first lane to the second lane's body, a frame per step, until it is stored there. */
async function dragFirstCard(): Promise<boolean> {
  const card = document.querySelector<HTMLElement>('[data-lane] [data-card]')!;
  const rowId = card.dataset.card!;
  const body = document.querySelectorAll<HTMLElement>('[data-lane-body]')[1];
  const from = card.getBoundingClientRect();
  const to = body.getBoundingClientRect();
  const start = { x: from.left + from.width / 2, y: from.top + from.height / 2 };
  pointer(card, 'pointerdown', start.x, start.y);
  const steps = 12;
  for (let i = 1; i <= steps; i++) {
    const x = start.x + ((to.left + to.width / 2 - start.x) * i) / steps;
    const y = start.y + ((to.top + 40 - start.y) * i) / steps;
    pointer(document, 'pointermove', x, y);
    await new Promise((resolve) => requestAnimationFrame(resolve));
  }
  pointer(document, 'pointerup', to.left + to.width / 2, to.top + 40);
  await frame();
  return body.closest('[data-lane]')!.querySelector(`[data-card="${rowId}"]`) !== null;
}

/** A board of N cards over its status lanes: first render and one card dragged to the next lane; beside it the
 *  same titles drawn as plain text by the virtualiser alone. */
export async function benchBoard(count: number) {
  mounted?.unmount();
  const built = buildDatabase(count, true);
  const plain = mountPlainList(built.titles);
  const baseline = await measure(async () => {
    plain.render();
    await frame();
  });
  plain.unmount();
  const view = mountDatabase(built);
  const render = await measure(async () => {
    view.render();
    await frame();
  });
  const cards = document.querySelectorAll('[data-card]').length;
  let moved = false;
  const drag = await measure(async () => {
    moved = await dragFirstCard();
  });
  view.unmount();
  return { baseline, render, cards, drag, moved };
}
