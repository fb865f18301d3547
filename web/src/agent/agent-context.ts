// What the agent's tools are handed and what they give back. The chat panel builds the context; every tool reads
// and changes the open workspace through it and nothing else.
import type * as Y from 'yjs';
import type { DocManager } from '../documents/doc-manager';
import type { ActivityStep as CanvasActivityStep } from '../canvas/ops';
import type { BlockChange } from '../editor/edits';
import type { Member } from '../databases/agent-cells';
import type { LocalStore } from '../store/client/local-store';

/** One chat message as the tools see it; `source` "follow_up" marks a message a confirmation card sent. */
export interface AgentMessage {
  role: 'user' | 'assistant' | 'system' | 'tool';
  content: string;
  source?: string;
}

/** A step of what the agent did to a page (its blocks or its canvas), shown to the people viewing it. */
export type ActivityStep = BlockChange | CanvasActivityStep;

export interface AgentToolContext {
  workspaceId: string;
  store: Pick<LocalStore, 'search' | 'searchStats' | 'backlinks'>;
  docs: Pick<DocManager, 'openPage' | 'openDatabase' | 'flush' | 'applyStored' | 'storeNow'>;
  indexDoc: Y.Doc;
  userDoc?: Y.Doc;
  /** Defaults to "local". */
  userId?: string;
  /** Without it the agent only reads. */
  canEdit?: boolean;
  members?: Member[];
  timeZone?: string;
  notifyActivity?: (pageId: string, steps: ActivityStep[]) => void;
  /** The person's setting: destructive tools act without a confirmation card. */
  allowWithoutAsking?: boolean;
  messages: readonly AgentMessage[];
  /** Rows get their numbers here, not from a server. */
  localNumbering?: boolean;
  /** The model's id, recorded on what the agent creates. */
  model?: string;
}

export type ToolResultKind =
  | 'page_edit'
  | 'page_create'
  | 'folder_create'
  | 'node_move'
  | 'node_rename'
  | 'node_trashed'
  | 'delete_confirmation'
  | 'restore'
  | 'review'
  | 'block_edit'
  | 'blocks_confirmation'
  | 'canvas_edit'
  | 'canvas_confirmation'
  | 'database_create'
  | 'property_add'
  | 'property_update'
  | 'property_delete'
  | 'schema_confirmation'
  | 'row_create'
  | 'row_edit'
  | 'row_trashed'
  | 'rows_batch'
  | 'task_stage'
  | 'view_change';

/** A change (or a confirmation asked for), a read answer, or a refusal naming the ids of the call. */
export type ToolResult = Record<string, unknown>;

export type ToolRefusalRecord = {
  error: string;
  pageId?: string;
  nodeId?: string;
  databaseId?: string;
  rowId?: string;
  viewId?: string;
};
