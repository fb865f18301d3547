// Markdown conversion of a 10,000-block page (about 1 MB of Markdown), beside the toolkit's own parse and print
// of the same text in the same run: the ratio is what our mapping costs on top of the library.

import type { Node as PMNode } from '@tiptap/pm/model';
import { blocksToMarkdown, markdownToBlocks } from '../../web/src/editor/convert';
import { parseMarkdown, printMarkdown } from '../../web/src/editor/convert/markdown-toolkit';
import { container, pageDoc, pageSchema } from '../../web/src/editor/schema';
import * as n from '../../web/src/editor/schema/test-notation';
import { Gen, inline, seededRandom } from '../../web/src/editor/schema/test-generator';

const BLOCKS = 10_000;
const RUNS = Number(process.env.BENCH_RUNS ?? 5);

/** A mixed page: mostly paragraphs and lists, with headings, quotes, code, tables and the page's own forms. */
function buildPage(): PMNode {
  const g = new Gen(seededRandom(7));
  const blocks: PMNode[] = [];
  const text = () => [...inline(g), pageSchema.text(' ' + 'lorem ipsum dolor sit amet '.repeat(g.int(2, 4)).trim())];
  while (blocks.length < BLOCKS) {
    const roll = g.int(0, 19);
    if (roll < 8) blocks.push(container(pageSchema.nodes.paragraph.create(null, text())));
    else if (roll < 10) blocks.push(container(pageSchema.nodes.heading.create({ level: g.int(1, 3) }, inline(g, { breaks: false }))));
    else if (roll < 13) blocks.push(container(pageSchema.nodes.bulletListItem.create(null, text())));
    else if (roll < 15) blocks.push(container(pageSchema.nodes.checkListItem.create({ checked: g.chance(0.5) }, text())));
    else if (roll === 15) blocks.push(n.code('ts', 'const value = compute(input);\nreturn value * 2;'));
    else if (roll === 16) blocks.push(container(pageSchema.nodes.callout.create({ icon: '💡', color: 'yellow' }, text())));
    else if (roll === 17) blocks.push(n.table({}, [['Name', 'Value', 'Note'], ['a', '1', 'first'], ['b', '2', 'second']]));
    else if (roll === 18) blocks.push(n.pageLink('page' + blocks.length));
    else blocks.push(n.quote(...text()));
  }
  return pageDoc(blocks);
}

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

/** Medians of ours and the baseline, run in turns so that load on the machine falls on both alike. */
function timePair(ours: () => unknown, baseline: () => unknown): [number, number] {
  const samples: [number[], number[]] = [[], []];
  ours(); // warm-up
  baseline();
  for (let i = 0; i < RUNS; i++) {
    [ours, baseline].forEach((run, which) => {
      const start = performance.now();
      run();
      samples[which].push(performance.now() - start);
    });
  }
  return [median(samples[0]), median(samples[1])];
}

const page = buildPage();
const markdown = blocksToMarkdown(page);
const tree = parseMarkdown(markdown);

const rows: [string, number, string, number][] = [
  ['blocksToMarkdown', ...timePair(() => blocksToMarkdown(page), () => printMarkdown(tree)), 'toolkit print of the parsed tree'],
  ['markdownToBlocks', ...timePair(() => markdownToBlocks(markdown), () => parseMarkdown(markdown)), 'toolkit parse of the text'],
].map(([name, ours, baseline, baselineName]) => [name as string, ours as number, baselineName as string, baseline as number]);

console.log(`Markdown conversion: ${BLOCKS} blocks, ${(markdown.length / 1e6).toFixed(2)} MB of Markdown, median of ${RUNS} runs`);
console.log('operation            ours (ms)   baseline (ms)  ratio  baseline');
for (const [name, ours, baselineName, baseline] of rows) {
  console.log(`${name.padEnd(20)} ${ours.toFixed(1).padStart(9)}   ${baseline.toFixed(1).padStart(13)}  ${(ours / baseline).toFixed(2).padStart(5)}  ${baselineName}`);
}
