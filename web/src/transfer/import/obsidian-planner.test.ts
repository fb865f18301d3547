import { describe, expect, it } from 'vitest';
import { appendTags, frontMatterTags } from './obsidian-planner';
import { planImport } from './plan-import';
import type { PlanPage } from './plan';
import { file, zipOf } from './testing/files';
import { convertWikiSyntax, type WikiResolver } from './wiki-syntax';

const resolver: WikiResolver = (target, as) => {
  if (/\.(png|jpg)$/.test(target)) return { kind: as === 'embed' ? 'image' : 'attachment', href: `files/${encodeURIComponent(target)}`, name: target };
  if (target.endsWith('.pdf')) return { kind: 'attachment', href: `files/${target}`, name: target };
  return undefined;
};

describe('convertWikiSyntax', () => {
  it.each([
    ['an image embed sized by its alias', '![[a.png|300x200]]', '![](files/a.png)'],
    ['an image embed with a caption', '![[a.png|A [big] one]]', '![A \\[big\\] one](files/a.png)'],
    ['an attachment embed', '![[doc.pdf]]', '[doc.pdf](files/doc.pdf)'],
    ['a note embed', '![[Other note.md]]', '[Other note](obsidian-wiki:Other%20note)'],
    ['a link to a heading of another note', '[[N#H|alias]]', '[alias](obsidian-wiki:N)'],
    ['a link to a heading of the same note', 'see [[#Heading]] and [[#H|that]]', 'see Heading and that'],
    ['a link in a folder', '[[Area/Topic]]', '[Area/Topic](obsidian-wiki:Area/Topic)'],
    ['a highlight, converted inside', '==x [[N]]== but ===no===', '<mark>x [N](obsidian-wiki:N)</mark> but ===no==='],
    ['a callout fold marker', '> [!note]- Closed\n> [!tip|wide]+ Open', '> [!note] Closed\n> [!tip|wide] Open'],
    ['inline code and escapes', '`[[a]]` ``x `[[b]]` y`` \\[[c]]', '`[[a]]` ``x `[[b]]` y`` \\[[c]]'],
    ['a tilde fence', '~~~\n[[a]]\n```\n==b==\n~~~\n[[c]]', '~~~\n[[a]]\n```\n==b==\n~~~\n[c](obsidian-wiki:c)'],
    ['a fence in a quote', '> ```\n> [[a]]\n> ```\n[[b]]', '> ```\n> [[a]]\n> ```\n[b](obsidian-wiki:b)'],
    ['a backtick info string with a backtick is no fence', '``` a`b\n[[c]]', '``` a`b\n[c](obsidian-wiki:c)'],
    ['a longer closing fence', '````\n```\n[[a]]\n`````\n[[b]]', '````\n```\n[[a]]\n`````\n[b](obsidian-wiki:b)'],
  ])('%s', (_, input, output) => expect(convertWikiSyntax(input, resolver)).toBe(output));
});

describe('tags', () => {
  it.each([
    [{ tags: ['#a', 'B', 'b'] }, ['a', 'B']],
    [{ tag: 'x, y z' }, ['x', 'y', 'z']],
    [{}, []],
  ])('%j', (data, tags) => expect(frontMatterTags(data)).toEqual(tags));

  it('appends only the tags the body lacks, after a blank line', () => {
    expect(appendTags('Text #a, and (#b)\n', ['a', 'b', 'c', 'd'])).toBe('Text #a, and (#b)\n\n#c #d\n');
    expect(appendTags('Text #ab', ['a'])).toBe('Text #ab\n\n#a\n');
    expect(appendTags('Body', [])).toBe('Body');
  });
});

describe('an Obsidian vault', () => {
  async function vault() {
    return planImport('obsidian', [
      zipOf('My vault.zip', {
        '.obsidian/app.json': '{}',
        '.trash/Old.md': 'gone',
        'Daily/2024-03-05.md': '---\ntags: [daily, work]\n---\nMet [[Projects/Plan#Goals|the plan]]. #work',
        'Projects/Plan.md': '# Plan\n\n![[diagram.png|400]] ![[missing.png]] ![[spec.pdf]]',
        'Projects/Plan/Step.md': 'A step of [[Plan]].',
        'attachments/diagram.png': new Uint8Array([0x89, 0x50, 0x4e, 0x47]),
        'attachments/spec.pdf': '%PDF-1.4',
      }),
    ]);
  }

  it('leaves out the vault settings and trash and nests notes under notes of their folder name', async () => {
    const plan = await vault();
    expect(plan).toMatchObject({ source: 'obsidian', rootName: 'My vault' });
    const byKey = new Map(plan.nodes.map((node) => [node.key, node]));
    expect(plan.nodes.map((node) => `${node.title} < ${node.parentKey ? byKey.get(node.parentKey)!.title : '-'}`)).toEqual([
      'Daily < -',
      '2024-03-05 < Daily',
      'Projects < -',
      'Plan < Projects',
      'Step < Plan',
    ]);
    expect(plan.blobs.map((blob) => blob.sourcePath)).toEqual(['attachments/diagram.png', 'attachments/spec.pdf']);
  });

  it('finds embedded files by name from any folder and keeps the tags once', async () => {
    const plan = await vault();
    const page = (title: string) => plan.nodes.find((node): node is PlanPage => node.kind === 'page' && node.title === title)!;
    expect(page('Plan').content).toBe('![](../attachments/diagram.png) ![](missing.png) [spec.pdf](../attachments/spec.pdf)');
    expect(page('2024-03-05').content).toBe('Met [the plan](obsidian-wiki:Projects/Plan). #work\n\n#daily\n');
  });
});
