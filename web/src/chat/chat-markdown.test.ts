// The chat answers' Markdown read into its tree, written here in a short notation: p(…) paragraphs, b/i/s marks,
// `code`, link(href: …), page(id: …), br, and the blocks by name.
import { describe, expect, it } from 'vitest';
import { isExternalLink, parseChatMarkdown, splitCells, type Block, type Inline } from './chat-markdown';

function inline(nodes: Inline[]): string {
  return nodes
    .map((node) => {
      switch (node.type) {
        case 'text':
          return node.text;
        case 'code':
          return '`' + node.text + '`';
        case 'break':
          return ' br ';
        case 'strong':
          return 'b(' + inline(node.children) + ')';
        case 'em':
          return 'i(' + inline(node.children) + ')';
        case 'del':
          return 's(' + inline(node.children) + ')';
        case 'link':
          return `link(${node.href}: ${inline(node.children)})`;
        case 'page':
          return `page(${node.id}: ${inline(node.label)})`;
      }
    })
    .join('');
}

function notation(blocks: Block[]): string[] {
  return blocks.map((block) => {
    switch (block.type) {
      case 'code':
        return `code[${block.language}](${block.text})`;
      case 'table':
        return `table[${block.align.join(',')}](${block.head.map(inline).join(' | ')} / ${block.rows.map((row) => row.map(inline).join(' | ')).join(' / ')})`;
      case 'heading':
        return `h${block.level}(${inline(block.children)})`;
      case 'rule':
        return 'hr';
      case 'quote':
        return `quote(${notation(block.children).join(', ')})`;
      case 'bullets':
      case 'numbered': {
        const items = block.items.map((item) => (item.checked === null ? '' : item.checked ? '[x] ' : '[ ] ') + inline(item.children));
        return `${block.type === 'bullets' ? 'ul' : 'ol' + block.start}(${items.join('; ')})`;
      }
      case 'paragraph':
        return `p(${inline(block.children)})`;
    }
  });
}

describe('chat answer Markdown', () => {
  it.each<[string, string, string[]]>([
    ['paragraph lines kept apart', 'one\ntwo\n\nthree', ['p(one br two)', 'p(three)']],
    ['fenced code with its language, Markdown left alone', '```ts\nconst a = **1**;\n\n```\nafter', ['code[ts](const a = **1**;\n)', 'p(after)']],
    ['an unclosed fence runs to the end', '```\ncode', ['code[](code)']],
    ['headings to level 4', '# One\n#### Four\n##### Five', ['h1(One)', 'h4(Four)', 'p(##### Five)']],
    ['rules', '---\n* * *', ['hr', 'hr']],
    ['quotes, nested', '> a\n> > b', ['quote(p(a), quote(p(b)))']],
    ['task and plain bullets', '- [ ] open\n- [x] done\n* plain', ['ul([ ] open; [x] done; plain)']],
    ['numbered lists keep their start', '3. three\n4) four', ['ol3(three; four)']],
    ['a table with alignment', '| a | b | c |\n|:--|--:|:-:|\n| 1 | 2 |', ['table[left,right,center](a | b | c / 1 | 2 | )']],
    ['table cells split outside code and wiki links', '| x | y |\n|---|---|\n| `a|b` | [[p1|Plan|B]] |', ['table[,](x | y / `a|b` | page(p1: Plan|B))']],
    ['an escaped bar stays in its cell', 'a | b\n--- | ---\nc \\| d | e', ['table[,](a | b / c | d | e)']],
    ['a block right after a paragraph line', 'intro\n- item', ['p(intro)', 'ul(item)']],
  ])('%s', (_, source, blocks) => {
    expect(notation(parseChatMarkdown(source))).toEqual(blocks);
  });

  it.each<[string, string]>([
    ['**bold** and __bold__', 'b(bold) and b(bold)'],
    ['*it **bold** it*', 'i(it b(bold) it)'],
    ['~~gone~~ `*not* marked`', 's(gone) `*not* marked`'],
    ['[site](https://example.com "title")', 'link(https://example.com: site)'],
    ['[the **plan**](qb:page:p1)', 'page(p1: the b(plan))'],
    ['[[p2]] and [[p3| Notes ]]', 'page(p2: ) and page(p3: Notes)'],
    ['\\*not em\\*', '*not em*'],
    ['unclosed **bold and [link', 'unclosed **bold and [link'],
    ['**1 *2 ~~3 **4** 3~~ 2* 1**', 'b(1 i(2 s(3 b(4) 3) 2) 1)'],
    ['*a ~~b **c ~~d~~ c** b~~ a*', 'i(a s(b b(c s(d) c) b) a)'],
  ])('%j reads %j', (source, tree) => {
    expect(inline((parseChatMarkdown(source)[0] as { children: Inline[] }).children)).toBe(tree);
  });

  it('keeps marks deeper than 4 levels as their text', () => {
    const tree = inline((parseChatMarkdown('**a ~~b *c [d **e** d](https://x.test) c* b~~ a**')[0] as { children: Inline[] }).children);
    expect(tree).toBe('b(a s(b i(c link(https://x.test: d **e** d) c) b) a)');
  });

  it.each([
    ['https://example.com', true],
    ['HTTP://example.com', true],
    ['mailto:a@example.com', true],
    ['javascript:alert(1)', false],
    ['data:text/html,<script>', false],
    ['//example.com', false],
    ['qb:page:x', false],
  ])('%s leaves the application: %s', (href, external) => {
    expect(isExternalLink(href)).toBe(external);
  });

  it('splits a row with leading and trailing bars', () => {
    expect(splitCells('| a | b |')).toEqual(['a', 'b']);
  });
});
