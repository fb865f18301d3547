// A chat thread as it is kept on this device and sent to the server. Both sides hand us JSON that an older build,
// another tab or the server wrote, so every read passes through `readThread`: what cannot be used is dropped or
// given its default, never thrown.

export interface ChatSummary {
  text: string;
  /** The summary covers the messages up to and including this one. */
  throughMessageId: string;
  updatedAt: number;
}

export type NodeKind = 'page' | 'folder' | 'database';
export type ChangeKind = 'edit' | 'create' | 'move' | 'create_folder' | 'rename';

export interface PageChange {
  kind: ChangeKind;
  pageId: string;
  nodeKind?: NodeKind;
  summary: string;
  afterTitle: string;
  beforeTitle?: string;
  beforeMarkdown?: string;
  afterMarkdown?: string;
  beforeParentId?: string | null;
  afterParentId?: string | null;
  beforePath?: string[];
  afterPath?: string[];
  reverted?: boolean;
  /** Made by the server's agent: undone through the server. */
  activityId?: string;
  madeInBrowser?: true;
}

export type ConfirmationStatus = 'pending' | 'confirmed' | 'cancelled';

export interface DeleteConfirmationRecord {
  kind: 'delete_node';
  status: ConfirmationStatus;
  nodeId: string;
  nodeKind: NodeKind | 'row';
  dbId?: string;
  title: string;
  path: string[];
  descendantCount: number;
  descendantPreview?: string[];
  reason?: string;
}

export interface SchemaConfirmationRecord {
  kind: 'schema_confirmation';
  status: ConfirmationStatus;
  dbId: string;
  dbTitle?: string;
  propertyName: string;
  edit: { op: 'addProperty' | 'updateProperty' | 'deleteProperty'; [field: string]: unknown };
  cleared: number;
  title: string;
}

export interface BlocksConfirmationRecord {
  kind: 'blocks_confirmation';
  status: ConfirmationStatus;
  pageId: string;
  pageTitle: string;
  ops: unknown;
  reason?: string;
  title: string;
}

export interface CanvasItem {
  id: string;
  type: string;
  text?: string;
  madeBy: 'agent' | 'person';
}

export interface CanvasConfirmationRecord {
  kind: 'canvas_confirmation';
  status: ConfirmationStatus;
  pageId: string;
  pageTitle: string;
  ops: unknown;
  switchToCanvas?: boolean;
  embedInPage?: boolean;
  items: CanvasItem[];
  reason?: string;
  title: string;
}

export type ToolCallStatus = 'running' | 'done' | 'error';

export interface ToolCallRecord {
  id: string;
  name: string;
  input?: unknown;
  summary?: string;
  status: ToolCallStatus;
  change?: PageChange;
  confirmation?: DeleteConfirmationRecord;
  schemaConfirmation?: SchemaConfirmationRecord;
  blocksConfirmation?: BlocksConfirmationRecord;
  canvasConfirmation?: CanvasConfirmationRecord;
  result?: Record<string, unknown>;
}

export type MessageSource = 'typed' | 'follow_up';

export interface ChatMessage {
  id: string;
  role: 'user' | 'assistant';
  content: string;
  model?: string;
  toolCalls?: ToolCallRecord[];
  error?: string;
  /** Kept in memory only: the code of the failure behind `error`. */
  errorCode?: string;
  source?: MessageSource;
  /** Older messages were left out of the model's context for this answer. */
  olderLeftOut?: true;
}

export interface ChatThread {
  id: string;
  title: string;
  createdAt: number;
  updatedAt: number;
  contextPageIds: string[];
  messages: ChatMessage[];
  summary?: ChatSummary;
  /** The `updatedAt` the server last accepted. */
  syncedAt?: number;
  tooLargeToSync?: true;
  /** Only the list entry is here; the messages are on the server. */
  stub?: true;
}

/** A row of the server's chat list. */
export interface ChatListEntry {
  id: string;
  title: string;
  createdAt: number;
  updatedAt: number;
  messageCount: number;
  byteSize: number;
}

export const NEW_CHAT_TITLE = 'New chat';
const UNTITLED = 'Untitled';
export const CANVAS_ITEMS_KEPT = 50;
const CANVAS_TEXT_KEPT = 80;

type Raw = Record<string, unknown>;

const isRecord = (value: unknown): value is Raw => typeof value === 'object' && value !== null && !Array.isArray(value);
const text = (value: unknown): string | undefined => (typeof value === 'string' ? value : undefined);
const filled = (value: unknown): string | undefined => (typeof value === 'string' && value !== '' ? value : undefined);
const number = (value: unknown): number | undefined => (typeof value === 'number' && Number.isFinite(value) ? value : undefined);
const count = (value: unknown): number => {
  const n = number(value);
  return n === undefined ? 0 : Math.max(0, Math.floor(n));
};
const texts = (value: unknown): string[] | undefined => (Array.isArray(value) ? value.filter((item): item is string => typeof item === 'string') : undefined);
const filledTexts = (value: unknown): string[] => (texts(value) ?? []).filter((item) => item !== '');
const orTitle = (value: unknown, fallback: string): string => {
  const title = text(value);
  return title !== undefined && title.trim() !== '' ? title : fallback;
};
const status = (value: unknown): ConfirmationStatus => (value === 'confirmed' || value === 'cancelled' ? value : 'pending');
const nodeKind = (value: unknown): NodeKind | undefined => (value === 'page' || value === 'folder' || value === 'database' ? value : undefined);
const parentId = (value: unknown): string | null | undefined => (value === null ? null : text(value));

/** Sets the optional fields whose values are defined; the stored form never carries `undefined`. */
function withOptional<T extends object>(base: T, optional: Partial<T>): T {
  const out = { ...base } as Record<string, unknown>;
  for (const [key, value] of Object.entries(optional)) if (value !== undefined) out[key] = value;
  return out as T;
}

const CHANGE_KINDS: readonly ChangeKind[] = ['edit', 'create', 'move', 'create_folder', 'rename'];

export function readPageChange(raw: unknown): PageChange | undefined {
  if (!isRecord(raw) || !CHANGE_KINDS.includes(raw.kind as ChangeKind) || typeof raw.pageId !== 'string') return undefined;
  const afterTitle = orTitle(raw.afterTitle, UNTITLED);
  return withOptional<PageChange>(
    { kind: raw.kind as ChangeKind, pageId: raw.pageId, summary: orTitle(raw.summary, afterTitle), afterTitle },
    {
      nodeKind: nodeKind(raw.nodeKind),
      beforeTitle: text(raw.beforeTitle),
      beforeMarkdown: text(raw.beforeMarkdown),
      afterMarkdown: text(raw.afterMarkdown),
      beforeParentId: parentId(raw.beforeParentId),
      afterParentId: parentId(raw.afterParentId),
      beforePath: texts(raw.beforePath),
      afterPath: texts(raw.afterPath),
      reverted: typeof raw.reverted === 'boolean' ? raw.reverted : undefined,
      activityId: filled(raw.activityId),
      madeInBrowser: raw.madeInBrowser === true ? true : undefined,
    },
  );
}

export function readDeleteConfirmation(raw: unknown): DeleteConfirmationRecord | undefined {
  if (!isRecord(raw) || raw.kind !== 'delete_node' || typeof raw.nodeId !== 'string') return undefined;
  const kind = raw.nodeKind === 'row' ? 'row' : (nodeKind(raw.nodeKind) ?? 'page');
  return withOptional<DeleteConfirmationRecord>(
    {
      kind: 'delete_node',
      status: status(raw.status),
      nodeId: raw.nodeId,
      nodeKind: kind,
      title: orTitle(raw.title, UNTITLED),
      path: texts(raw.path) ?? [],
      descendantCount: count(raw.descendantCount),
    },
    { dbId: text(raw.dbId), descendantPreview: texts(raw.descendantPreview), reason: text(raw.reason) },
  );
}

const SCHEMA_OPS = new Set(['addProperty', 'updateProperty', 'deleteProperty']);

export function readSchemaConfirmation(raw: unknown): SchemaConfirmationRecord | undefined {
  if (!isRecord(raw) || raw.kind !== 'schema_confirmation' || typeof raw.dbId !== 'string' || typeof raw.propertyName !== 'string') return undefined;
  if (!isRecord(raw.edit) || !SCHEMA_OPS.has(raw.edit.op as string)) return undefined;
  return withOptional<SchemaConfirmationRecord>(
    {
      kind: 'schema_confirmation',
      status: status(raw.status),
      dbId: raw.dbId,
      propertyName: raw.propertyName,
      edit: raw.edit as SchemaConfirmationRecord['edit'],
      cleared: count(raw.cleared),
      title: text(raw.title) ?? '',
    },
    { dbTitle: text(raw.dbTitle) },
  );
}

export function readBlocksConfirmation(raw: unknown): BlocksConfirmationRecord | undefined {
  if (!isRecord(raw) || raw.kind !== 'blocks_confirmation' || typeof raw.pageId !== 'string') return undefined;
  return withOptional<BlocksConfirmationRecord>(
    {
      kind: 'blocks_confirmation',
      status: status(raw.status),
      pageId: raw.pageId,
      pageTitle: text(raw.pageTitle) ?? UNTITLED,
      ops: raw.ops,
      title: text(raw.title) ?? '',
    },
    { reason: text(raw.reason) },
  );
}

function readCanvasItem(raw: unknown): CanvasItem | undefined {
  if (!isRecord(raw) || typeof raw.id !== 'string') return undefined;
  const itemText = text(raw.text);
  return withOptional<CanvasItem>(
    { id: raw.id, type: text(raw.type) ?? 'element', madeBy: raw.madeBy === 'agent' ? 'agent' : 'person' },
    { text: itemText === undefined ? undefined : itemText.slice(0, CANVAS_TEXT_KEPT) },
  );
}

export function readCanvasConfirmation(raw: unknown): CanvasConfirmationRecord | undefined {
  if (!isRecord(raw) || raw.kind !== 'canvas_confirmation' || typeof raw.pageId !== 'string') return undefined;
  const items = Array.isArray(raw.items) ? raw.items.map(readCanvasItem).filter((item) => item !== undefined) : [];
  return withOptional<CanvasConfirmationRecord>(
    {
      kind: 'canvas_confirmation',
      status: status(raw.status),
      pageId: raw.pageId,
      pageTitle: text(raw.pageTitle) ?? UNTITLED,
      ops: raw.ops,
      items: items.slice(0, CANVAS_ITEMS_KEPT),
      title: text(raw.title) ?? '',
    },
    {
      switchToCanvas: typeof raw.switchToCanvas === 'boolean' ? raw.switchToCanvas : undefined,
      embedInPage: typeof raw.embedInPage === 'boolean' ? raw.embedInPage : undefined,
      reason: text(raw.reason),
    },
  );
}

/** At most one kind of card data: the first one present in this order. */
function cardData(raw: Raw): Partial<ToolCallRecord> {
  const change = readPageChange(raw.change);
  if (change) return { change };
  const confirmation = readDeleteConfirmation(raw.confirmation);
  if (confirmation) return { confirmation };
  const schemaConfirmation = readSchemaConfirmation(raw.schemaConfirmation);
  if (schemaConfirmation) return { schemaConfirmation };
  const blocksConfirmation = readBlocksConfirmation(raw.blocksConfirmation);
  if (blocksConfirmation) return { blocksConfirmation };
  const canvasConfirmation = readCanvasConfirmation(raw.canvasConfirmation);
  if (canvasConfirmation) return { canvasConfirmation };
  return isRecord(raw.result) ? { result: raw.result } : {};
}

export function readToolCall(raw: unknown): ToolCallRecord | undefined {
  if (!isRecord(raw) || typeof raw.id !== 'string' || typeof raw.name !== 'string') return undefined;
  // A call stored while it ran can never finish now: it reads back as done.
  const callStatus: ToolCallStatus = raw.status === 'error' ? 'error' : 'done';
  return withOptional<ToolCallRecord>(
    { id: raw.id, name: raw.name, status: callStatus },
    { input: raw.input, summary: text(raw.summary), ...cardData(raw) },
  );
}

export function readMessage(raw: unknown): ChatMessage | undefined {
  if (!isRecord(raw) || typeof raw.id !== 'string' || raw.id === '' || (raw.role !== 'user' && raw.role !== 'assistant')) return undefined;
  const toolCalls = Array.isArray(raw.toolCalls) ? raw.toolCalls.map(readToolCall).filter((call) => call !== undefined) : [];
  return withOptional<ChatMessage>(
    { id: raw.id, role: raw.role, content: text(raw.content) ?? '' },
    {
      model: text(raw.model),
      toolCalls: toolCalls.length > 0 ? toolCalls : undefined,
      error: text(raw.error),
      errorCode: text(raw.errorCode),
      source: raw.source === 'typed' || raw.source === 'follow_up' ? raw.source : undefined,
      olderLeftOut: raw.olderLeftOut === true ? true : undefined,
    },
  );
}

export function readSummary(raw: unknown): ChatSummary | undefined {
  if (!isRecord(raw)) return undefined;
  const summaryText = filled(raw.text);
  const through = filled(raw.throughMessageId);
  const at = number(raw.updatedAt);
  return summaryText && through && at !== undefined ? { text: summaryText, throughMessageId: through, updatedAt: at } : undefined;
}

export function readThread(raw: unknown): ChatThread | undefined {
  if (!isRecord(raw) || typeof raw.id !== 'string' || raw.id === '') return undefined;
  const createdAt = number(raw.createdAt) ?? 0;
  const stub = raw.stub === true;
  const messages = !stub && Array.isArray(raw.messages) ? raw.messages.map(readMessage).filter((message) => message !== undefined) : [];
  return withOptional<ChatThread>(
    {
      id: raw.id,
      title: orTitle(raw.title, NEW_CHAT_TITLE),
      createdAt,
      updatedAt: number(raw.updatedAt) ?? createdAt,
      contextPageIds: filledTexts(raw.contextPageIds),
      messages,
    },
    {
      summary: readSummary(raw.summary),
      syncedAt: number(raw.syncedAt),
      tooLargeToSync: raw.tooLargeToSync === true ? true : undefined,
      stub: stub ? true : undefined,
    },
  );
}

export function readListEntry(raw: unknown): ChatListEntry | undefined {
  if (!isRecord(raw) || typeof raw.id !== 'string' || raw.id === '') return undefined;
  const createdAt = number(raw.createdAt);
  const updatedAt = number(raw.updatedAt);
  if (createdAt === undefined || updatedAt === undefined) return undefined;
  return { id: raw.id, title: text(raw.title) ?? '', createdAt, updatedAt, messageCount: count(raw.messageCount), byteSize: count(raw.byteSize) };
}

/** The list entry of a thread whose messages stay on the server. */
export function stubOf(thread: Pick<ChatThread, 'id' | 'title' | 'createdAt' | 'updatedAt' | 'syncedAt'>): ChatThread {
  const at = thread.syncedAt ?? thread.updatedAt;
  return { id: thread.id, title: thread.title, createdAt: thread.createdAt, updatedAt: at, contextPageIds: [], messages: [], syncedAt: at, stub: true };
}

export function stubFromEntry(entry: ChatListEntry): ChatThread {
  return {
    id: entry.id,
    title: entry.title.trim() === '' ? NEW_CHAT_TITLE : entry.title,
    createdAt: entry.createdAt,
    updatedAt: entry.updatedAt,
    contextPageIds: [],
    messages: [],
    syncedAt: entry.updatedAt,
    stub: true,
  };
}
