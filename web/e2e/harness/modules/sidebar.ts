// Sidebar benchmark rounds in the page: the page tree of N nodes against a plain virtualised list of N rows.
import { buildBenchTree, collapseAll, expandAll, flushSync, mountPlain, mountTree, prepareTree, rerenderPlain, type Mounted } from '../../../src/app/sidebar/testing/bench-mount';

const settle = async (ready: () => boolean) => {
  while (!ready()) await new Promise((resolve) => setTimeout(resolve, 0));
};

async function timed(work: () => void | Promise<void>, ready: () => boolean): Promise<number> {
  const start = performance.now();
  await work();
  await settle(ready);
  return performance.now() - start;
}

export async function benchSidebar(nodes: number, rounds: number) {
  const tree = buildBenchTree(nodes);
  const out = { treeFirst: [] as number[], plainFirst: [] as number[], treeExpand: [] as number[], plainExpand: [] as number[], treeDrag: [] as number[], plainFrame: [] as number[], rows: 0 };
  for (let round = 0; round < rounds; round++) {
    collapseAll(tree);
    let mounted!: Mounted;
    const treeRows = () => mounted?.host.querySelectorAll('[role="treeitem"]').length ?? 0;
    const router = await prepareTree(tree);
    out.treeFirst.push(await timed(() => void (mounted = mountTree(router)), () => treeRows() > 0));
    const before = mounted.host.querySelector('[role="tree"]')!.getBoundingClientRect().height;
    out.treeExpand.push(await timed(() => expandAll(tree), () => mounted.host.querySelector('[role="tree"]')!.getBoundingClientRect().height > before));
    out.rows = Math.round(mounted.host.querySelector('[role="tree"]')!.getBoundingClientRect().height / 29);

    // One drag frame: a pointer move over the tree once the drag has started.
    const row = mounted.host.querySelectorAll<HTMLElement>('[role="treeitem"]')[3];
    const box = row.getBoundingClientRect();
    row.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, button: 0, pointerType: 'mouse', clientX: box.left + 20, clientY: box.top + 10 }));
    flushSync(() => window.dispatchEvent(new PointerEvent('pointermove', { clientX: box.left + 30, clientY: box.top + 30 })));
    const start = performance.now();
    flushSync(() => window.dispatchEvent(new PointerEvent('pointermove', { clientX: box.left + 30, clientY: box.top + 70 })));
    out.treeDrag.push(performance.now() - start);
    window.dispatchEvent(new PointerEvent('pointercancel', {}));
    mounted.unmount();

    let plain!: Mounted;
    const plainRows = () => plain?.host.querySelectorAll('div[style*="height: 29px"]').length ?? 0;
    out.plainFirst.push(await timed(() => void (plain = mountPlain(tree.folders.length)), () => plainRows() > 0));
    out.plainExpand.push(await timed(() => rerenderPlain(plain, out.rows, 1), () => (plain.host.firstElementChild!.firstElementChild as HTMLElement).style.height === out.rows * 29 + 'px'));
    const frameStart = performance.now();
    rerenderPlain(plain, out.rows, 2);
    out.plainFrame.push(performance.now() - frameStart);
    plain.unmount();
  }
  return out;
}
