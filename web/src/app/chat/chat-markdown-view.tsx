// Draws a chat answer's Markdown tree with React elements only: every piece of the answer reaches the page as text,
// links leave the application only for http, https and mailto, and page links become chips to pages that exist.
import { Link } from '@tanstack/react-router';
import type { ReactNode } from 'react';
import type * as Y from 'yjs';
import { isExternalLink, parseChatMarkdown, type Block, type Inline, type ListItem } from '../../chat/chat-markdown';
import { getNode, isInTrash } from '../../documents/tree-queries';
import { pagePath } from '../../navigation/tree-actions/tree-actions';

interface ViewContext {
  workspaceId: string;
  indexDoc: Y.Doc;
}

function PageChip({ id, label, context }: { id: string; label: Inline[]; context: ViewContext }) {
  const node = getNode(context.indexDoc, id);
  const shown = label.length > 0 ? inlines(label, context) : node?.title || 'Untitled';
  if (!node || isInTrash(context.indexDoc, id)) return <span data-page-chip="missing">{label.length > 0 ? shown : id}</span>;
  return (
    <Link to={pagePath(context.workspaceId, node)} data-page-chip={id} className="rounded bg-black/5 px-1 py-0.5 underline-offset-2 hover:underline dark:bg-white/10">
      {shown}
    </Link>
  );
}

function inline(node: Inline, key: number, context: ViewContext): ReactNode {
  switch (node.type) {
    case 'text':
      return node.text;
    case 'code':
      return (
        <code key={key} className="rounded bg-black/5 px-1 font-mono text-[0.9em] dark:bg-white/10">
          {node.text}
        </code>
      );
    case 'break':
      return <br key={key} />;
    case 'strong':
      return <strong key={key}>{inlines(node.children, context)}</strong>;
    case 'em':
      return <em key={key}>{inlines(node.children, context)}</em>;
    case 'del':
      return <del key={key}>{inlines(node.children, context)}</del>;
    case 'link':
      if (!isExternalLink(node.href)) return <span key={key}>{inlines(node.children, context)}</span>;
      return (
        <a key={key} href={node.href} target="_blank" rel="noopener noreferrer" className="text-blue-700 underline dark:text-blue-300">
          {inlines(node.children, context)}
        </a>
      );
    case 'page':
      return <PageChip key={key} id={node.id} label={node.label} context={context} />;
  }
}

function inlines(nodes: Inline[], context: ViewContext): ReactNode[] {
  return nodes.map((node, index) => inline(node, index, context));
}

function items(list: ListItem[], context: ViewContext) {
  return list.map((item, index) => (
    <li key={index}>
      {item.checked !== null && <input type="checkbox" checked={item.checked} readOnly disabled className="mr-1.5 align-middle" />}
      {inlines(item.children, context)}
    </li>
  ));
}

function block(node: Block, key: number, context: ViewContext): ReactNode {
  switch (node.type) {
    case 'code':
      return (
        <pre key={key} data-language={node.language || undefined} className="overflow-x-auto rounded bg-black/5 p-2 font-mono text-xs dark:bg-white/10">
          <code>{node.text}</code>
        </pre>
      );
    case 'table':
      return (
        <div key={key} className="overflow-x-auto">
          <table className="border-collapse text-xs">
            <thead>
              <tr>
                {node.head.map((cell, column) => (
                  <th key={column} style={{ textAlign: node.align[column] ?? undefined }} className="border border-black/10 px-2 py-1 dark:border-white/15">
                    {inlines(cell, context)}
                  </th>
                ))}
              </tr>
            </thead>
            <tbody>
              {node.rows.map((row, index) => (
                <tr key={index}>
                  {row.map((cell, column) => (
                    <td key={column} style={{ textAlign: node.align[column] ?? undefined }} className="border border-black/10 px-2 py-1 dark:border-white/15">
                      {inlines(cell, context)}
                    </td>
                  ))}
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      );
    case 'heading': {
      const Tag = (['h3', 'h4', 'h5', 'h6'] as const)[node.level - 1];
      return (
        <Tag key={key} className="font-semibold">
          {inlines(node.children, context)}
        </Tag>
      );
    }
    case 'rule':
      return <hr key={key} className="border-black/10 dark:border-white/15" />;
    case 'quote':
      return (
        <blockquote key={key} className="border-l-2 border-black/20 pl-2 text-neutral-600 dark:border-white/25 dark:text-neutral-300">
          {blocks(node.children, context)}
        </blockquote>
      );
    case 'bullets':
      return (
        <ul key={key} className="list-disc pl-5">
          {items(node.items, context)}
        </ul>
      );
    case 'numbered':
      return (
        <ol key={key} start={node.start} className="list-decimal pl-5">
          {items(node.items, context)}
        </ol>
      );
    case 'paragraph':
      return <p key={key}>{inlines(node.children, context)}</p>;
  }
}

function blocks(nodes: Block[], context: ViewContext): ReactNode[] {
  return nodes.map((node, index) => block(node, index, context));
}

export function ChatMarkdown({ text, workspaceId, indexDoc }: { text: string; workspaceId: string; indexDoc: Y.Doc }) {
  return <div className="flex flex-col gap-2 break-words">{blocks(parseChatMarkdown(text), { workspaceId, indexDoc })}</div>;
}
