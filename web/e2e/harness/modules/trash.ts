// Trash benchmark rounds in the page: opening the trash screen over N trashed pages and emptying it, beside listing
// the same nodes from the index document alone; with the longest main-thread task seen while each ran.
import { buildTrashedIndex, listFromIndex, mountTrash } from '../../../src/app/routes/testing/trash-bench';

const settle = async (ready: () => boolean) => {
  while (!ready()) await new Promise((resolve) => setTimeout(resolve, 0));
};

async function longestTask<T>(work: () => Promise<T>): Promise<{ ms: number; longest: number }> {
  // A fresh task first: the one that built the fixture would otherwise be counted as the screen's.
  await new Promise((resolve) => setTimeout(resolve, 0));
  let longest = 0;
  const observer = new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) longest = Math.max(longest, entry.duration);
  });
  observer.observe({ type: 'longtask', buffered: false });
  const start = performance.now();
  return work().then(async () => {
    const ms = performance.now() - start;
    await new Promise((resolve) => setTimeout(resolve, 50));
    observer.disconnect();
    return { ms, longest };
  });
}

export async function benchTrash(count: number, rounds: number) {
  const out = { open: [] as number[], openLongest: [] as number[], empty: [] as number[], emptyLongest: [] as number[], list: [] as number[] };
  for (let round = 0; round < rounds; round++) {
    const index = buildTrashedIndex(count);
    const listStart = performance.now();
    listFromIndex(index);
    out.list.push(performance.now() - listStart);

    const mounted = await mountTrash(index);
    // Open once the first entries are drawn (a long trash draws only the rows in view).
    const open = await longestTask(async () => {
      mounted.render();
      await settle(() => mounted.host.querySelector('li') !== null);
    });
    out.open.push(open.ms);
    out.openLongest.push(open.longest);

    const empty = await longestTask(async () => {
      [...mounted.host.querySelectorAll('button')].find((b) => b.textContent === 'Empty trash')!.click();
      await settle(() => !!document.querySelector('[role="dialog"]'));
      [...document.querySelectorAll<HTMLButtonElement>('[role="dialog"] button')].find((b) => b.textContent === 'Empty trash')!.click();
      await settle(() => mounted.host.textContent!.includes('The trash is empty.'));
    });
    out.empty.push(empty.ms);
    out.emptyLongest.push(empty.longest);
    mounted.unmount();
  }
  return out;
}

let shown: Awaited<ReturnType<typeof mountTrash>> | null = null;

/** The trash screen over N trashed pages, left on the page for a test to scroll and tab through. */
export async function showTrash(count: number) {
  shown?.unmount();
  shown = await mountTrash(buildTrashedIndex(count));
  shown.render();
  await settle(() => shown!.host.querySelector('li') !== null);
}
