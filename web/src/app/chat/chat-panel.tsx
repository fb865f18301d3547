// The chat panel: beside the open page ("pane") or as the chat screen ("page"). It holds the workspace's threads,
// runs one turn at a time through the chat runtime, and shows the answer as it streams. A turn ends when the panel
// closes, another thread is shown or a new chat starts.
import { useCallback, useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { createActivityNotifier } from '../../agent/activity-message';
import { confirmedChanges } from '../../agent/confirmed-changes';
import { useNavigate } from '@tanstack/react-router';
import { needsSync, resolveAiMode, useDeviceAiConfig, type AiMode, type ContextSelection } from '../../assistant/ai-client';
import { runChatTurn, type ChatTurnHost } from '../../chat/chat-turn';
import type { ChatMessage, ChatThread, MessageSource, PageChange, ToolCallRecord } from '../../chat/thread-shape';
import { useChatThreads } from '../../chat/use-chat-threads';
import { chatSyncAvailable, useChatSync, useChatSyncSetting } from '../../chat/use-chat-sync';
import { getNode } from '../../documents/tree-queries';
import { useServerInfo } from '../../session/use-session';
import { Button } from '../../ui/button';
import { showActionNotice, showErrorNotice, showNotice } from '../../ui/notice';
import { useMembers } from '../../workspaces/members/member-queries';
import { useStore } from '../../workspaces/store-context';
import { pushLocalActivity } from '../../workspaces/activity/activity-queue';
import { useWorkspace, useWorkspaceAccess } from '../../workspaces/workspace-provider';
import { useSyncConnection } from '../../workspaces/workspace-sync';
import type { CardActions, ConfirmationKind } from './chat-cards';
import { MessageView } from './chat-message';
import { useChatRuntime } from './chat-runtime';
import { CHAT_TEXTS, NO_SYNC_DETAIL, QUICK_PROMPTS, SYNC_BADGES } from './chat-texts';
import { ATTACHED_PAGES, PagePicker } from './page-picker';
import { resolveConfirmation, withStatus } from './resolve-confirmation';
import { saveAnswerToInbox } from './save-answer';
import { TOGGLE_TEXTS, togglePageChange } from './toggle-change';
import { ThreadList } from './thread-list';

/** The selected blocks the editor's "Ask AI" hands over. */
export interface ChatBlockContext {
  requestId: number | string;
  pageId: string;
  pageTitle: string;
  blockCount: number;
  markdown: string;
  preview?: string;
}

export interface ChatPanelProps {
  variant: 'pane' | 'page';
  currentPageId?: string;
  blockContext?: ChatBlockContext | null;
  onClearBlockContext?: () => void;
  onClosePane?: () => void;
}

interface Streaming {
  threadId: string;
  summarizing: boolean;
}

export function modeLabel(mode: AiMode): string {
  if (mode.mode === 'device') return 'Device · ' + mode.config.model;
  if (mode.mode === 'server') return mode.model ? 'Server · ' + mode.model : 'Server';
  return 'Off';
}

const browserTimeZone = () => Intl.DateTimeFormat().resolvedOptions().timeZone;

function memberRows(data: unknown): { id: string; name: string; email: string }[] | null {
  if (!Array.isArray(data)) return null;
  return data.map((row: { userId?: unknown; name?: unknown; email?: unknown }) => ({
    id: String(row.userId ?? ''),
    name: typeof row.name === 'string' ? row.name : '',
    email: typeof row.email === 'string' ? row.email : '',
  }));
}

export function ChatPanel({ variant, currentPageId, blockContext, onClearBlockContext, onClosePane }: ChatPanelProps) {
  const workspace = useWorkspace();
  const { workspaceId, indexDoc, userDoc, docs, userId } = workspace;
  const access = useWorkspaceAccess();
  const storeContext = useStore();
  const info = useServerInfo().data;
  const deviceConfig = useDeviceAiConfig();
  const runtime = useChatRuntime();
  const navigate = useNavigate();
  const serverAi = info?.features?.ai ?? null;
  const mode = resolveAiMode(deviceConfig, serverAi);
  const onServer = workspace.info.server === true;
  const [syncChoice] = useChatSyncSetting(userDoc);
  const syncAvailable = chatSyncAvailable(access.syncEnabled, info);
  const syncOn = syncAvailable && syncChoice;
  const members = useMembers(workspaceId, onServer && access.syncEnabled);
  const connection = useSyncConnection();
  // What the agent changes shows in this tab's views of the page and, over the sync connection, to other viewers.
  const notifyActivity = createActivityNotifier({
    workspaceId,
    userId,
    pushLocal: pushLocalActivity,
    sendDocMessage: connection ? (docName, text) => void connection.sendDocMessage(docName, text) : undefined,
  });

  const startPages = variant === 'pane' && currentPageId ? [currentPageId] : [];
  const threads = useChatThreads(workspaceId, { initialContextPageIds: startPages });
  const { book, activeThread } = threads;
  const [streaming, setStreaming] = useState<Streaming | null>(null);
  const controller = useRef<AbortController | null>(null);
  const [input, setInput] = useState('');
  const [picking, setPicking] = useState(false);
  const [listing, setListing] = useState(false);

  const sync = useChatSync({
    workspaceId,
    enabled: syncOn,
    threads: threads.threads,
    activeThread,
    streamingThreadId: streaming?.threadId ?? null,
    applySync: threads.applySync,
  });

  const stop = useCallback(() => {
    controller.current?.abort();
    controller.current = null;
  }, []);
  useEffect(() => stop, [stop]);

  // Each hand-over of selected blocks, the one the pane opened with too, starts a new thread for them.
  const seenRequest = useRef<number | string | undefined>(undefined);
  useEffect(() => {
    const requestId = blockContext?.requestId;
    if (requestId === undefined || requestId === seenRequest.current) return;
    seenRequest.current = requestId;
    stop();
    book.startNewThread(variant === 'pane' && currentPageId ? [currentPageId] : []);
  }, [blockContext?.requestId, book, stop, variant, currentPageId]);

  const selection: ContextSelection | undefined =
    blockContext && blockContext.markdown.trim() !== ''
      ? { pageId: blockContext.pageId, pageTitle: blockContext.pageTitle, blockCount: blockContext.blockCount, markdown: blockContext.markdown.trim() }
      : undefined;

  const unavailable = mode.mode === 'off' || needsSync(mode, onServer);

  const sendTurn = async (text: string, source: MessageSource) => {
    const thread = book.get().activeThread;
    if (text.trim() === '' || unavailable || controller.current || thread.stub) return;
    const abort = new AbortController();
    controller.current = abort;
    const requestOptions = { workspaceId, deviceConfig, serverAi, onServer };
    const agent = {
      store: storeContext.ctx.store,
      docs,
      indexDoc,
      userDoc,
      userId,
      canEdit: !access.readOnly,
      members: (onServer ? memberRows(members.data) : null) ?? [{ id: userId, name: 'Me', email: '' }],
      timeZone: browserTimeZone(),
      notifyActivity,
    };
    const host: ChatTurnHost = {
      thread: (id) => (book.get().activeThread.id === id ? book.get().activeThread : book.get().threads.find((item) => item.id === id)),
      updateThread: book.updateThread,
      stream: (request, signal) => runtime.stream({ ...requestOptions, ...agent }, request, signal),
      summarize: (request, signal) => runtime.summarize(requestOptions, request, signal),
      model: mode.mode === 'device' ? mode.config.model : mode.mode === 'server' ? mode.model : undefined,
      allowWithoutAsking: deviceConfig.allowWithoutAsking,
      timeZone: mode.mode === 'server' ? browserTimeZone() : undefined,
      onSummarizing: (summarizing) => setStreaming((now) => (now ? { ...now, summarizing } : now)),
    };
    if (source === 'typed') setInput('');
    setStreaming({ threadId: thread.id, summarizing: false });
    try {
      await runChatTurn(host, { threadId: thread.id, text, source, selection, signal: abort.signal });
    } finally {
      if (controller.current === abort) controller.current = null;
      setStreaming(null);
    }
  };

  const selectThread = (id: string) => {
    if (id !== activeThread.id) stop();
    book.selectThread(id);
    setListing(false);
  };
  const startNew = () => {
    stop();
    book.startNewThread(startPages);
    setListing(false);
  };
  const removeThread = (id: string) => {
    if (streaming?.threadId === id) stop();
    book.removeThread(id);
    if (syncOn) sync.deleteRemote(id);
  };

  const setPages = (thread: ChatThread, ids: string[]) => book.updateThread(thread.id, (item) => ({ ...item, contextPageIds: ids }));
  const attach = (id: string) => {
    if (activeThread.contextPageIds.length >= ATTACHED_PAGES) return;
    setPages(activeThread, [...activeThread.contextPageIds, id]);
    setPicking(false);
  };

  const updateCall = (threadId: string, callId: string, change: (call: ToolCallRecord) => ToolCallRecord) =>
    book.updateThread(threadId, (thread) => ({
      ...thread,
      messages: thread.messages.map((message) =>
        message.toolCalls?.some((item) => item.id === callId) ? { ...message, toolCalls: message.toolCalls.map((item) => (item.id === callId ? change(item) : item)) } : message,
      ),
    }));

  const resolve = (call: ToolCallRecord, kind: ConfirmationKind, decision: 'confirmed' | 'cancelled') => {
    if (decision === 'confirmed' && access.readOnly) return showErrorNotice(CHAT_TEXTS.readOnly);
    const threadId = activeThread.id;
    // Without a runtime of its own, the agent's tools carry out what the person confirmed.
    const confirmations =
      runtime.confirmations ??
      confirmedChanges({ workspaceId, store: storeContext.ctx.store, docs, indexDoc, userDoc, userId, canEdit: !access.readOnly, messages: [], localNumbering: !onServer, timeZone: browserTimeZone(), notifyActivity });
    void resolveConfirmation(call, kind, decision, { indexDoc, docs, confirmations }).then((resolved) => {
      updateCall(threadId, call.id, (item) => withStatus(item, kind, resolved.status));
      if (resolved.toast) (resolved.failed ? showErrorNotice : showNotice)(resolved.toast);
      void sendTurn(resolved.followUp, 'follow_up');
    });
  };

  const saveAnswer = (message: ChatMessage) => {
    if (access.readOnly) return showErrorNotice(CHAT_TEXTS.readOnly);
    saveAnswerToInbox(workspace, message).then(
      ({ pageId, inInbox }) =>
        showActionNotice(inInbox ? 'Saved to Inbox' : 'Saved as note', {
          label: 'Open',
          onClick: () => void navigate({ to: `/w/${encodeURIComponent(workspaceId)}/p/${encodeURIComponent(pageId)}` }),
        }),
      (failure: unknown) => showErrorNotice(failure instanceof Error && failure.message ? failure.message : 'Could not save the answer'),
    );
  };

  const toggleChange = (callId: string, change: PageChange) => {
    if (access.readOnly) return showErrorNotice(CHAT_TEXTS.readOnly);
    const threadId = activeThread.id;
    togglePageChange(workspace, change).then(
      (next) => {
        updateCall(threadId, callId, (call) => ({ ...call, change: next }));
        showNotice(next.reverted ? TOGGLE_TEXTS.reverted : TOGGLE_TEXTS.reapplied);
      },
      (failure: unknown) => showErrorNotice(failure instanceof Error && failure.message ? failure.message : TOGGLE_TEXTS.editFailed),
    );
  };

  const actions: CardActions = { workspaceId, indexDoc, streaming: streaming !== null, readOnly: access.readOnly, resolve, saveAnswer, toggleChange };
  const goToSettings = (section: string) => void navigate({ to: `/w/${encodeURIComponent(workspaceId)}/settings/${section}` });

  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key !== 'Enter' || event.shiftKey || event.nativeEvent.isComposing) return;
    event.preventDefault();
    void sendTurn(input, 'typed');
  };

  const badge = sync.syncState ? SYNC_BADGES[sync.syncState] : null;
  const badgeDetail = sync.syncState === 'off' && !syncAvailable ? NO_SYNC_DETAIL : badge?.detail;
  const prompts = selection ? QUICK_PROMPTS.selection : activeThread.contextPageIds.length > 0 ? QUICK_PROMPTS.pages : QUICK_PROMPTS.plain;
  const busy = streaming !== null;
  const lastId = activeThread.messages.at(-1)?.id;

  return (
    <section aria-label="Ask AI" data-variant={variant} className="flex h-full min-h-0 flex-col">
      <header className="flex items-center gap-2 border-b border-black/10 px-3 py-2 dark:border-white/10">
        <div className="min-w-0 flex-1">
          <h2 className="truncate text-sm font-medium">{activeThread.title}</h2>
          <p className="flex gap-2 text-xs text-neutral-500">
            <span data-mode>{modeLabel(mode)}</span>
            {badge && (
              <span data-sync-badge={sync.syncState} title={badgeDetail}>
                {badge.label}
              </span>
            )}
          </p>
        </div>
        <Button size="sm" variant="ghost" aria-expanded={listing} onClick={() => setListing(!listing)}>
          {CHAT_TEXTS.history}
        </Button>
        <Button size="sm" variant="ghost" onClick={startNew}>
          {CHAT_TEXTS.newChat}
        </Button>
        {variant === 'pane' && onClosePane && (
          <Button size="icon" variant="ghost" aria-label={CHAT_TEXTS.closePane} onClick={onClosePane}>
            ×
          </Button>
        )}
      </header>

      {listing && (
        <ThreadList
          threads={threads.threads}
          activeId={activeThread.id}
          syncOn={syncOn}
          onSelect={selectThread}
          onDelete={removeThread}
          onNew={startNew}
        />
      )}

      {unavailable ? (
        <Unavailable mode={mode} canSync={!onServer && info?.hasUsers === true} onSettings={goToSettings} />
      ) : (
        <>
          <div className="flex min-h-0 flex-1 flex-col gap-3 overflow-y-auto p-3" aria-live="polite">
            {sync.opening === 'loading' && <p className="text-sm text-neutral-500">{CHAT_TEXTS.loadingChat}</p>}
            {sync.opening === 'offline' && <p className="text-sm text-neutral-500">{CHAT_TEXTS.connectToOpen}</p>}
            {activeThread.messages.map((message) => (
              <MessageView
                key={message.id}
                message={message}
                streaming={busy && streaming.threadId === activeThread.id && message.id === lastId}
                summarizing={streaming?.summarizing === true}
                actions={actions}
              />
            ))}
            {activeThread.messages.length === 0 && !activeThread.stub && (
              <div className="flex flex-wrap gap-2">
                {prompts.map((prompt) => (
                  <Button key={prompt.label} size="sm" variant="outline" onClick={() => void sendTurn(prompt.text, 'typed')}>
                    {prompt.label}
                  </Button>
                ))}
              </div>
            )}
          </div>
          <footer className="flex flex-col gap-2 border-t border-black/10 p-3 dark:border-white/10">
            {selection && (
              <div data-selection className="flex items-center gap-2 rounded bg-blue-50 px-2 py-1 text-xs dark:bg-blue-950">
                <span className="flex-1 truncate">
                  {CHAT_TEXTS.selection(selection.blockCount)} · {selection.pageTitle}
                </span>
                {onClearBlockContext && (
                  <button type="button" aria-label={CHAT_TEXTS.clearSelection} onClick={onClearBlockContext}>
                    ×
                  </button>
                )}
              </div>
            )}
            <div className="flex flex-wrap items-center gap-1">
              {activeThread.contextPageIds.map((id) => (
                <span key={id} data-attached={id} className="flex items-center gap-1 rounded bg-black/5 px-2 py-0.5 text-xs dark:bg-white/10">
                  {getNode(indexDoc, id)?.title || 'Untitled'}
                  <button type="button" aria-label={CHAT_TEXTS.removeAttachment} onClick={() => setPages(activeThread, activeThread.contextPageIds.filter((page) => page !== id))}>
                    ×
                  </button>
                </span>
              ))}
              <Button size="sm" variant="ghost" aria-label={CHAT_TEXTS.attach} title={CHAT_TEXTS.attach} aria-expanded={picking} onClick={() => setPicking(!picking)}>
                +
              </Button>
            </div>
            {picking && <PagePicker indexDoc={indexDoc} attached={activeThread.contextPageIds} onAttach={attach} onClose={() => setPicking(false)} />}
            <div className="flex items-end gap-2">
              <textarea
                aria-label={CHAT_TEXTS.placeholder}
                placeholder={CHAT_TEXTS.placeholder}
                value={input}
                rows={2}
                disabled={activeThread.stub === true}
                onChange={(event) => setInput(event.target.value)}
                onKeyDown={onKeyDown}
                className="min-h-10 flex-1 resize-none rounded border border-black/15 px-2 py-1 text-sm dark:border-white/20 dark:bg-neutral-800"
              />
              {busy ? (
                <Button size="sm" variant="outline" onClick={stop}>
                  {CHAT_TEXTS.stop}
                </Button>
              ) : (
                <Button size="sm" disabled={input.trim() === '' || activeThread.stub === true} onClick={() => void sendTurn(input, 'typed')}>
                  {CHAT_TEXTS.send}
                </Button>
              )}
            </div>
            <p className="text-xs text-neutral-500">{CHAT_TEXTS.keysHint}</p>
          </footer>
        </>
      )}
    </section>
  );
}

function Unavailable({ mode, canSync, onSettings }: { mode: AiMode; canSync: boolean; onSettings: (section: string) => void }) {
  if (mode.mode === 'off') {
    return (
      <div role="status" className="flex flex-col items-start gap-2 p-4 text-sm">
        <h3 className="font-medium">{CHAT_TEXTS.offTitle}</h3>
        <p>{CHAT_TEXTS.offBody}</p>
        <Button size="sm" onClick={() => onSettings('ai')}>
          {CHAT_TEXTS.openAiSettings}
        </Button>
      </div>
    );
  }
  return (
    <div role="status" className="flex flex-col items-start gap-2 p-4 text-sm">
      <h3 className="font-medium">{CHAT_TEXTS.needsSyncTitle}</h3>
      <p>{CHAT_TEXTS.needsSyncBody}</p>
      <div className="flex gap-2">
        {canSync && (
          <Button size="sm" onClick={() => onSettings('sync')}>
            {CHAT_TEXTS.syncWorkspace}
          </Button>
        )}
        <Button size="sm" variant="outline" onClick={() => onSettings('ai')}>
          {CHAT_TEXTS.ownKey}
        </Button>
      </div>
    </div>
  );
}
