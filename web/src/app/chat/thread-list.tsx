// The "Chat history" sheet: the workspace's threads newest first, a new chat, and deleting one.
import type { ChatThread } from '../../chat/thread-shape';
import { Button } from '../../ui/button';
import { CHAT_TEXTS } from './chat-texts';

const dateOf = (at: number) => new Date(at).toLocaleDateString(undefined, { year: 'numeric', month: 'short', day: 'numeric' });

export interface ThreadListProps {
  threads: readonly ChatThread[];
  activeId: string;
  syncOn: boolean;
  onSelect: (id: string) => void;
  onDelete: (id: string) => void;
  onNew: () => void;
}

export function ThreadList({ threads, activeId, syncOn, onSelect, onDelete, onNew }: ThreadListProps) {
  return (
    <div role="region" aria-label={CHAT_TEXTS.history} className="max-h-[60%] overflow-y-auto border-b border-black/10 p-3 text-sm dark:border-white/10">
      <div className="mb-2 flex items-center justify-between">
        <h3 className="font-medium">{CHAT_TEXTS.history}</h3>
        <Button size="sm" variant="outline" onClick={onNew}>
          {CHAT_TEXTS.newChat}
        </Button>
      </div>
      <p className="mb-2 text-xs text-neutral-500">{syncOn ? CHAT_TEXTS.historySynced : CHAT_TEXTS.historyLocal}</p>
      {threads.length === 0 && <p className="text-xs text-neutral-500">{CHAT_TEXTS.noThreads}</p>}
      <ul className="flex flex-col gap-1">
        {threads.map((thread) => (
          <li key={thread.id} data-thread={thread.id} className={`flex items-center gap-2 rounded px-2 py-1 ${thread.id === activeId ? 'bg-black/5 dark:bg-white/10' : ''}`}>
            <button type="button" className="flex min-w-0 flex-1 flex-col items-start text-left" aria-current={thread.id === activeId || undefined} onClick={() => onSelect(thread.id)}>
              <span className="w-full truncate">{thread.title}</span>
              <span className="text-xs text-neutral-500">
                {dateOf(thread.updatedAt)}
                {syncOn && thread.tooLargeToSync && ' · ' + CHAT_TEXTS.deviceOnly}
              </span>
            </button>
            <Button size="icon" variant="ghost" aria-label={CHAT_TEXTS.deleteThread} onClick={() => onDelete(thread.id)}>
              ×
            </Button>
          </li>
        ))}
      </ul>
    </div>
  );
}
