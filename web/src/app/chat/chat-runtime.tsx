// What the chat panel runs its turns with, handed in through context: the AI client by default. The agent's
// tools and confirmations plug in here, and tests hand in a scripted answer.
import { createContext, useContext, type ReactNode } from 'react';
import { streamChat, summarizeChat, type AiRequestOptions, type ChatOptions, type ChatRequest, type ChatStreamEvent, type SummarizeRequest } from '../../assistant/ai-client';
import type { BlocksConfirmationRecord, CanvasConfirmationRecord, DeleteConfirmationRecord, SchemaConfirmationRecord } from '../../chat/thread-shape';

/** Consent for a change the agent held back: carried out by the agent's own tools. */
export interface ChatConfirmations {
  /** Applies the stored property operation to its database, one undo step. */
  applySchema(record: SchemaConfirmationRecord): Promise<void>;
  applyBlocks(record: BlocksConfirmationRecord): Promise<void>;
  applyCanvas(record: CanvasConfirmationRecord): Promise<void>;
  /** Rows live in their database's document, which only the database tools write. */
  trashRow?(record: DeleteConfirmationRecord): Promise<void>;
}

export interface ChatRuntime {
  stream(options: ChatOptions, request: ChatRequest, signal: AbortSignal): AsyncIterable<ChatStreamEvent>;
  summarize(options: AiRequestOptions, request: SummarizeRequest, signal: AbortSignal): Promise<string>;
  /** Absent until the agent's tools are part of this build. */
  confirmations?: ChatConfirmations;
}

export const DEFAULT_CHAT_RUNTIME: ChatRuntime = { stream: streamChat, summarize: summarizeChat };

const ChatRuntimeContext = createContext<ChatRuntime>(DEFAULT_CHAT_RUNTIME);

export function ChatRuntimeProvider({ value, children }: { value: ChatRuntime; children: ReactNode }) {
  return <ChatRuntimeContext.Provider value={value}>{children}</ChatRuntimeContext.Provider>;
}

export const useChatRuntime = () => useContext(ChatRuntimeContext);
