// One message of a thread: the person's question as typed, or the AI's answer with its tool pills, cards, error
// and actions.
import { useEffect, useState } from 'react';
import type { ChatMessage } from '../../chat/thread-shape';
import { showErrorNotice, showNotice } from '../../ui/notice';
import { ChangeCard, ConfirmationCard, ResultCard, ToolPill, type CardActions } from './chat-cards';
import { ChatMarkdown } from './chat-markdown-view';
import { CHAT_TEXTS } from './chat-texts';

export const COPIED_FOR_MS = 1800;

function CopyButton({ text }: { text: string }) {
  const [copied, setCopied] = useState(false);
  useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(false), COPIED_FOR_MS);
    return () => clearTimeout(timer);
  }, [copied]);
  const copy = async () => {
    try {
      await navigator.clipboard.writeText(text);
      setCopied(true);
      showNotice('Copied to clipboard');
    } catch {
      showErrorNotice('Could not copy to clipboard');
    }
  };
  return (
    <button type="button" className="text-xs text-neutral-500 hover:underline" onClick={() => void copy()}>
      {copied ? 'Copied' : 'Copy'}
    </button>
  );
}

export interface MessageViewProps {
  message: ChatMessage;
  /** This answer is the one streaming now. */
  streaming: boolean;
  summarizing: boolean;
  actions: CardActions;
}

export function MessageView({ message, streaming, summarizing, actions }: MessageViewProps) {
  if (message.role === 'user') {
    return (
      <div data-message="user" className="self-end whitespace-pre-wrap rounded-lg bg-neutral-100 px-3 py-2 text-sm dark:bg-neutral-800">
        {message.content}
      </div>
    );
  }
  const calls = message.toolCalls ?? [];
  const waiting = streaming && message.content === '' && calls.length === 0;
  return (
    <div data-message="assistant" aria-busy={streaming || undefined} className="flex flex-col gap-2 text-sm">
      {waiting && <p className="text-neutral-500">{summarizing ? CHAT_TEXTS.summarizing : CHAT_TEXTS.thinking}</p>}
      {calls.length > 0 && (
        <div className="flex flex-col gap-1">
          {calls.map((call) => (
            <div key={call.id} className="flex flex-col gap-1">
              <ToolPill call={call} />
              {call.change && <ChangeCard callId={call.id} change={call.change} actions={actions} />}
              <ConfirmationCard call={call} actions={actions} />
              <ResultCard call={call} actions={actions} />
            </div>
          ))}
        </div>
      )}
      {message.content !== '' && <ChatMarkdown text={message.content} workspaceId={actions.workspaceId} indexDoc={actions.indexDoc} />}
      {message.error && (
        <p role="alert" className="text-red-700 dark:text-red-300">
          {message.error}
        </p>
      )}
      {!streaming && message.olderLeftOut && <p className="text-xs text-neutral-500">{CHAT_TEXTS.olderLeftOut}</p>}
      {!streaming && message.content.trim() !== '' && (
        <div className="flex gap-3">
          <CopyButton text={message.content} />
          <button
            type="button"
            disabled={actions.readOnly}
            title={actions.readOnly ? CHAT_TEXTS.readOnly : undefined}
            className="text-xs text-neutral-500 hover:underline disabled:opacity-50"
            onClick={() => actions.saveAnswer(message)}
          >
            Save to Inbox
          </button>
        </div>
      )}
    </div>
  );
}
