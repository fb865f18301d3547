// Block edits on a 10,000-block page, beside the bare Yjs writes of the same edits with the elements already in
// hand and the Markdown already converted: the ratio is what checking, converting and finding blocks cost.

import type { Node as PMNode } from '@tiptap/pm/model';
import * as Y from 'yjs';
import { markdownToBlocks } from '../../web/src/editor/convert';
import { applyBlockEdits, blockChanges, blockChangesById } from '../../web/src/editor/edits';
import { container, pageDoc, pageFragment, pageSchema, readPage, writeFragment, writeNode } from '../../web/src/editor/schema';

const BLOCKS = 10_000;
const DIFF_BLOCKS = 2000;
const RUNS = Number(process.env.BENCH_RUNS ?? 7);

const paragraph = (text: string): PMNode => container(pageSchema.nodes.paragraph.create(null, pageSchema.text(text)));
const task = (text: string): PMNode => container(pageSchema.nodes.checkListItem.create({ checked: false }, pageSchema.text(text)));

function buildPage(count: number): PMNode {
  const blocks: PMNode[] = [];
  for (let i = 0; i < count; i++) blocks.push(i % 10 === 0 ? task(`task ${i}`) : paragraph(`block ${i} lorem ipsum dolor sit amet`));
  return pageDoc(blocks);
}

const page = buildPage(BLOCKS);
const source = new Y.Doc();
writeFragment(pageFragment(source), page, 'storage');
const state = Y.encodeStateAsUpdate(source);
const ids = page.child(0).content.content.map((node) => String(node.attrs.id));

// 100 ops spread over the page: 40 text changes, 30 inserts, 20 deletes, 10 checks.
type Op = Record<string, unknown>;
const ops: Op[] = [];
for (let k = 0; k < 100; k++) {
  const at = Math.floor((k * BLOCKS) / 100) + 1;
  if (k % 10 === 0) ops.push({ check: ids[at - 1], checked: true });
  else if (k % 10 < 5) ops.push({ setText: ids[at], markdown: `changed **${k}**` });
  else if (k % 10 < 8) ops.push({ insert: `inserted ${k}\n\n- item ${k}`, after: ids[at] });
  else ops.push({ delete: ids[at] });
}

function freshDoc(): Y.Doc {
  const doc = new Y.Doc();
  Y.applyUpdate(doc, state);
  return doc;
}

/** The same edits written straight into Yjs, with every target element and converted block known up front. */
function directEdits(doc: Y.Doc): () => void {
  const group = pageFragment(doc).get(0) as Y.XmlElement;
  const byId = new Map((group.toArray() as Y.XmlElement[]).map((element) => [element.getAttribute('id'), element]));
  const prepared = ops.map((op) => {
    if ('insert' in op) {
      const blocks: PMNode[] = [];
      markdownToBlocks(op.insert as string).child(0).forEach((node) => void blocks.push(node));
      return { op, element: byId.get(op.after as string)!, blocks };
    }
    if ('setText' in op) {
      const inline = markdownToBlocks(op.markdown as string).child(0).child(0).child(0);
      return { op, element: byId.get(op.setText as string)!, inline };
    }
    return { op, element: byId.get((op.check ?? op.delete) as string)! };
  });
  return () =>
    doc.transact(() => {
      for (const item of prepared) {
        const block = item.element.get(0) as Y.XmlElement;
        if ('blocks' in item) {
          const index = group.toArray().indexOf(item.element);
          group.insert(index + 1, item.blocks!.map(writeNode));
        } else if ('inline' in item) {
          block.delete(0, block.length);
          block.insert(0, [textOf(item.inline!)]);
        } else if ('check' in item.op) block.setAttribute('checked', true as unknown as string);
        else group.delete(group.toArray().indexOf(item.element), 1);
      }
    }, 'local');
}

function textOf(inline: PMNode): Y.XmlText {
  const text = new Y.XmlText();
  let offset = 0;
  inline.forEach((child) => {
    const attributes: Record<string, unknown> = {};
    for (const mark of child.marks) attributes[mark.type.name] = mark.attrs;
    text.insert(offset, child.text ?? '', attributes);
    offset += child.text?.length ?? 0;
  });
  return text;
}

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

/** Medians of ours and the baseline, run in turns so that load on the machine falls on both alike. */
function timePair(prepareOurs: () => () => unknown, prepareBaseline: () => () => unknown): [number, number] {
  const samples: [number[], number[]] = [[], []];
  for (let i = 0; i <= RUNS; i++) {
    [prepareOurs, prepareBaseline].forEach((prepare, which) => {
      const run = prepare();
      const start = performance.now();
      run();
      // The first round warms up.
      if (i > 0) samples[which].push(performance.now() - start);
    });
  }
  return [median(samples[0]), median(samples[1])];
}

const baseline = () => directEdits(freshDoc());
const [editsOurs, editsBase] = timePair(() => {
  const doc = freshDoc();
  return () => applyBlockEdits(doc, ops);
}, baseline);

// Two 2000-block versions: the second has a tenth of its blocks changed, some removed and some new.
const before = buildPage(DIFF_BLOCKS);
const afterBlocks: PMNode[] = [];
before.child(0).forEach((node, _offset, index) => {
  if (index % 10 === 3) afterBlocks.push(node.type.create(node.attrs, [pageSchema.nodes.paragraph.create(null, pageSchema.text(`edited ${index}`))]));
  else if (index % 25 !== 7) afterBlocks.push(node);
  if (index % 40 === 11) afterBlocks.push(paragraph(`new ${index}`));
});
const after = pageDoc(afterBlocks);
const [diffOurs, diffBase] = timePair(() => () => blockChanges(before, after), baseline);
const [byIdOurs, byIdBase] = timePair(() => () => blockChangesById(before, after), baseline);

// The edited page reads back as the edits say; a check that the two sides did the same work.
const check = freshDoc();
applyBlockEdits(check, ops);
const direct = freshDoc();
directEdits(direct)();
const sameBlocks = readPage(check).child(0).childCount === readPage(direct).child(0).childCount;

console.log(`Block edits: ${BLOCKS}-block page, ${ops.length} ops; diffs of two ${DIFF_BLOCKS}-block versions; median of ${RUNS} runs`);
console.log(`(both sides leave ${readPage(check).child(0).childCount} blocks: ${sameBlocks ? 'same' : 'DIFFERENT'})`);
console.log('operation                ours (ms)   baseline (ms)  ratio  baseline');
for (const [name, ours, base] of [
  ['applyBlockEdits', editsOurs, editsBase],
  ['blockChanges', diffOurs, diffBase],
  ['blockChangesById', byIdOurs, byIdBase],
] as const) {
  console.log(
    `${name.padEnd(24)} ${ours.toFixed(1).padStart(9)}   ${base.toFixed(1).padStart(13)}  ${(ours / base).toFixed(2).padStart(5)}  one Y.Doc transaction of the same 100 edits, done directly`,
  );
}
