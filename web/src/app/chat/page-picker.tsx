// Attaching workspace pages to a chat: pages and databases outside the trash, newest first, 30 at a time, found by
// title or by the words of their folder path. Encrypted pages stay out of the AI's reach.
import { useMemo, useState } from 'react';
import type * as Y from 'yjs';
import { ancestors, isInTrash, listNodes } from '../../documents/tree-queries';
import type { NodeRecord } from '../../model/node-record';
import { CHAT_TEXTS } from './chat-texts';

export const ATTACHED_PAGES = 5;
const SHOWN_AT_ONCE = 30;

export interface PickerEntry {
  node: NodeRecord;
  path: string;
}

export function pickerEntries(indexDoc: Y.Doc, query: string): PickerEntry[] {
  const words = query.toLowerCase().split(/\s+/).filter(Boolean);
  return listNodes(indexDoc)
    .filter((node) => (node.kind === 'page' || node.kind === 'database') && !isInTrash(indexDoc, node.id))
    .sort((a, b) => b.updatedAt - a.updatedAt)
    .map((node) => ({ node, path: ancestors(indexDoc, node.id).slice(0, -1).map((parent) => parent.title).join(' / ') }))
    .filter(({ node, path }) => {
      const haystack = (node.title + ' ' + path).toLowerCase();
      return words.every((word) => haystack.includes(word));
    });
}

export function PagePicker({ indexDoc, attached, onAttach, onClose }: { indexDoc: Y.Doc; attached: readonly string[]; onAttach: (id: string) => void; onClose: () => void }) {
  const [query, setQuery] = useState('');
  const [shown, setShown] = useState(SHOWN_AT_ONCE);
  const entries = useMemo(() => pickerEntries(indexDoc, query), [indexDoc, query]);
  const full = attached.length >= ATTACHED_PAGES;
  return (
    <div role="dialog" aria-label={CHAT_TEXTS.attach} className="rounded border border-black/10 bg-white p-2 text-sm shadow dark:border-white/15 dark:bg-neutral-900" onKeyDown={(event) => event.key === 'Escape' && onClose()}>
      <input
        autoFocus
        aria-label={CHAT_TEXTS.attachSearch}
        placeholder={CHAT_TEXTS.attachSearch}
        value={query}
        onChange={(event) => {
          setQuery(event.target.value);
          setShown(SHOWN_AT_ONCE);
        }}
        className="mb-2 w-full rounded border border-black/15 px-2 py-1 dark:border-white/20 dark:bg-neutral-800"
      />
      {full && <p className="mb-1 text-xs text-amber-700">{CHAT_TEXTS.attachLimit}</p>}
      <ul className="max-h-64 overflow-y-auto">
        {entries.slice(0, shown).map(({ node, path }) => {
          const locked = node.encrypted === true;
          const taken = attached.includes(node.id);
          return (
            <li key={node.id}>
              <button
                type="button"
                data-pick={node.id}
                disabled={locked || taken || full}
                title={locked ? CHAT_TEXTS.attachEncrypted : undefined}
                onClick={() => onAttach(node.id)}
                className="flex w-full flex-col items-start rounded px-2 py-1 text-left hover:bg-black/5 disabled:opacity-50 dark:hover:bg-white/10"
              >
                <span>{node.title || 'Untitled'}</span>
                {path && <span className="text-xs text-neutral-500">{path}</span>}
              </button>
            </li>
          );
        })}
      </ul>
      {entries.length > shown && (
        <button type="button" className="mt-1 text-xs underline" onClick={() => setShown(shown + SHOWN_AT_ONCE)}>
          Show more
        </button>
      )}
    </div>
  );
}
