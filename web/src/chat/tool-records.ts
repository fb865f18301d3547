// What a tool call of the agent shows in an answer: the pill's text while it runs and once it is done, and the
// records a result leaves on the call (the page change for a change card, a confirmation waiting for consent, or
// the result itself for a result card).
import {
  readBlocksConfirmation,
  readCanvasConfirmation,
  readDeleteConfirmation,
  readSchemaConfirmation,
  type ChangeKind,
  type NodeKind,
  type PageChange,
  type ToolCallRecord,
} from './thread-shape';

/** Running and done labels; "…" is the ellipsis character. */
const PILL_LABELS: Record<string, readonly [string, string]> = {
  search_notes: ['Searching notes…', 'Searched notes'],
  read_page: ['Reading page…', 'Read page'],
  list_tree: ['Browsing workspace…', 'Listed workspace'],
  list_databases: ['Listing databases…', 'Listed databases'],
  query_database: ['Querying database…', 'Queried database'],
  update_page: ['Editing page…', 'Edited page'],
  create_page: ['Creating page…', 'Created page'],
  create_folder: ['Creating folder…', 'Created folder'],
  move_node: ['Moving item…', 'Moved item'],
  rename_node: ['Renaming item…', 'Renamed item'],
  delete_node: ['Preparing deletion…', 'Requested deletion'],
  edit_blocks: ['Editing page…', 'Edited page'],
  edit_canvas: ['Drawing on the canvas…', 'Changed the canvas'],
  add_diagram: ['Drawing a diagram…', 'Drew a diagram'],
  read_canvas: ['Reading canvas…', 'Read canvas'],
  get_backlinks: ['Finding backlinks…', 'Found backlinks'],
  add_database_row: ['Adding a row…', 'Added a row'],
  update_database_row: ['Updating a row…', 'Updated a row'],
  upsert_database_rows: ['Saving rows…', 'Saved rows'],
  trash_database_row: ['Moving a row to Trash…', 'Moved a row to Trash'],
  create_database: ['Creating database…', 'Created database'],
  add_database_property: ['Adding a property…', 'Added a property'],
  update_database_property: ['Changing a property…', 'Changed a property'],
  delete_database_property: ['Deleting a property…', 'Deleted a property'],
  add_view: ['Adding a view…', 'Added a view'],
  update_view: ['Changing a view…', 'Changed a view'],
  delete_view: ['Deleting a view…', 'Deleted a view'],
  restore: ['Restoring from Trash…', 'Restored from Trash'],
  list_trash: ['Checking Trash…', 'Checked Trash'],
  list_unreviewed: ['Finding unreviewed items…', 'Found unreviewed items'],
  mark_reviewed: ['Marking as reviewed…', 'Marked as reviewed'],
  set_task_stage: ['Moving a task…', 'Moved a task'],
  daily_tasks: ['Reading daily tasks…', 'Read daily tasks'],
  list_templates: ['Listing templates…', 'Listed templates'],
  // Tools of the server's agent: only their labels live here.
  list_activity: ['Reading activity…', 'Read activity'],
  undo_activity: ['Undoing…', 'Undone'],
  list_changes: ['Checking recent changes…', 'Checked recent changes'],
};
const UNKNOWN_LABELS = ['Working…', 'Done'] as const;

/** Running labels that name what the call works on, from its input. */
const NAMED_RUNNING: Record<string, { field: 'query' | 'title' | 'place'; before: string }> = {
  search_notes: { field: 'query', before: 'Searching notes for ' },
  create_page: { field: 'title', before: 'Creating ' },
  create_folder: { field: 'title', before: 'Creating folder ' },
  create_database: { field: 'title', before: 'Creating database ' },
  add_diagram: { field: 'place', before: 'Drawing ' },
};

const TITLE_IN_LABEL = 40;

type Raw = Record<string, unknown>;
const isRecord = (value: unknown): value is Raw => typeof value === 'object' && value !== null && !Array.isArray(value);
const filled = (value: unknown): string | undefined => (typeof value === 'string' && value.trim() !== '' ? value : undefined);
const quoted = (text: string) => `“${text}”`;
const shortTitle = (text: string) => {
  const trimmed = text.trim();
  return trimmed.length > TITLE_IN_LABEL ? trimmed.slice(0, TITLE_IN_LABEL - 1) + '…' : trimmed;
};

function namedInInput(name: string, input: unknown): string | undefined {
  const named = NAMED_RUNNING[name];
  if (!named || !isRecord(input)) return undefined;
  if (named.field === 'place') {
    // A diagram drawn into a new frame names the frame.
    const place = input.place;
    return isRecord(place) ? filled(place.title) ?? filled(place.frameTitle) : undefined;
  }
  return filled(input[named.field]);
}

export function runningLabel(name: string, input?: unknown): string {
  const named = namedInInput(name, input);
  if (named) return NAMED_RUNNING[name]!.before + quoted(shortTitle(named)) + '…';
  return (PILL_LABELS[name] ?? UNKNOWN_LABELS)[0];
}

const doneLabel = (name: string) => (PILL_LABELS[name] ?? UNKNOWN_LABELS)[1];

/** The summaries of these tools say more than their done label. */
const SUMMARY_SHOWN = new Set(['read_page', 'update_page', 'create_page', 'create_folder', 'move_node', 'rename_node', 'delete_node']);

/** The pill's text for a call in its current state. */
export function pillText(call: Pick<ToolCallRecord, 'name' | 'input' | 'summary' | 'status' | 'change' | 'result'> & Partial<ToolCallRecord>): string {
  if (call.status === 'running') return runningLabel(call.name, call.input);
  if (call.status === 'error') return PILL_LABELS[call.name] ? runningLabel(call.name).replace(/…$/, '') + ' failed' : 'Failed';
  const hasCard = call.change || call.result || call.confirmation || call.schemaConfirmation || call.blocksConfirmation || call.canvasConfirmation;
  if (hasCard && call.summary) return call.summary;
  if (call.name === 'search_notes') {
    const query = isRecord(call.input) ? filled(call.input.query) : undefined;
    if (query) return 'Searched notes for ' + quoted(query);
  }
  if (SUMMARY_SHOWN.has(call.name) && call.summary && !call.summary.startsWith('Page not found')) return call.summary;
  return doneLabel(call.name);
}

export interface RecordedResult {
  summary: string;
  failed: boolean;
  change?: PageChange;
  confirmation?: ToolCallRecord['confirmation'];
  schemaConfirmation?: ToolCallRecord['schemaConfirmation'];
  blocksConfirmation?: ToolCallRecord['blocksConfirmation'];
  canvasConfirmation?: ToolCallRecord['canvasConfirmation'];
  result?: Record<string, unknown>;
}

/** Result kinds kept whole for their result cards. */
const KEPT_RESULT_KINDS = new Set([
  'row_create',
  'row_edit',
  'database_create',
  'property_add',
  'property_update',
  'property_delete',
  'node_trashed',
  'row_trashed',
  'block_edit',
  'restore',
  'review',
  'task_stage',
  'view_change',
  'rows_batch',
  'canvas_edit',
]);

const countOf = (value: unknown) => (Array.isArray(value) ? value.length : typeof value === 'number' ? value : 0);
const plural = (n: number, one: string, many: string) => (n === 1 ? one : many.replace('{n}', String(n)));

function perToolSummary(name: string, out: Raw): string {
  const title = filled(out.title);
  switch (name) {
    case 'search_notes':
      return plural(countOf(out.results ?? out.count), 'Found 1 matching note', 'Found {n} matching notes');
    case 'read_page':
      return 'Read ' + (title ?? 'page') + (out.truncated === true ? ' (truncated)' : '');
    case 'list_tree':
      return plural(countOf(out.items ?? out.nodes ?? out.count), 'Listed 1 item', 'Listed {n} items');
    case 'list_databases':
      return plural(countOf(out.databases ?? out.count), 'Found 1 database', 'Found {n} databases');
    case 'query_database':
      return `Queried ${title ?? 'database'} (${countOf(out.rows)} of ${countOf(out.totalRows)} rows)`;
    case 'update_page':
      return filled(out.summary) ?? (title ? 'Updated ' + title : 'Updated page');
    case 'create_page':
      return 'Created ' + (title ?? 'page');
    case 'create_folder':
      return 'Created folder ' + (title ?? 'Untitled folder');
    case 'move_node':
      return filled(out.summary) ?? 'Moved ' + (title ?? 'item');
    case 'rename_node':
      return filled(out.summary) ?? 'Renamed to ' + (title ?? 'item');
    case 'delete_node':
      return 'Delete confirmation for ' + (title ?? 'item');
    default:
      return 'Completed';
  }
}

const CHANGE_OF_TOOL: Record<string, ChangeKind> = {
  update_page: 'edit',
  create_page: 'create',
  move_node: 'move',
  create_folder: 'create_folder',
  rename_node: 'rename',
};

const texts = (value: unknown) => (Array.isArray(value) ? value.filter((item): item is string => typeof item === 'string') : undefined);
const parent = (value: unknown) => (value === null ? null : typeof value === 'string' ? value : undefined);
const nodeKindOf = (value: unknown): NodeKind | undefined => (value === 'page' || value === 'folder' || value === 'database' ? value : undefined);

function pageChangeOf(name: string, out: Raw): PageChange | undefined {
  const kind = CHANGE_OF_TOOL[name];
  const pageId = filled(out.pageId) ?? filled(out.nodeId) ?? filled(out.id);
  if (!kind || out.ok !== true || !pageId) return undefined;
  const title = filled(out.title) ?? filled(out.afterTitle);
  const afterTitle = title ?? (kind === 'create_folder' ? 'Untitled folder' : 'Untitled');
  const summary = filled(out.summary);
  const defaults: Record<ChangeKind, string> = {
    edit: 'Updated ' + quoted(afterTitle),
    create: 'Created ' + quoted(afterTitle),
    move: 'Moved ' + quoted(afterTitle),
    create_folder: 'Created folder ' + quoted(afterTitle),
    rename: 'Renamed to ' + quoted(afterTitle),
  };
  const fixedKind: Partial<Record<ChangeKind, NodeKind>> = { edit: 'page', create: 'page', create_folder: 'folder' };
  const change: PageChange = { kind, pageId, summary: summary ?? defaults[kind], afterTitle, madeInBrowser: true };
  const nodeKind = fixedKind[kind] ?? nodeKindOf(out.nodeKind);
  if (nodeKind) change.nodeKind = nodeKind;
  const optional: Partial<PageChange> = {
    beforeTitle: typeof out.beforeTitle === 'string' ? out.beforeTitle : undefined,
    beforeMarkdown: kind === 'edit' && typeof out.beforeMarkdown === 'string' ? out.beforeMarkdown : undefined,
    afterMarkdown: kind === 'edit' && typeof out.afterMarkdown === 'string' ? out.afterMarkdown : undefined,
    beforeParentId: kind === 'move' ? parent(out.beforeParentId) : undefined,
    afterParentId: kind === 'move' ? parent(out.afterParentId) : undefined,
    beforePath: kind === 'move' ? texts(out.beforePath) : undefined,
    // A creation names its new place as `path`.
    afterPath: kind === 'move' ? texts(out.afterPath) : kind === 'create' || kind === 'create_folder' ? (texts(out.afterPath) ?? texts(out.path)) : undefined,
    activityId: filled(out.activityId),
  };
  if (kind === 'create' || kind === 'create_folder') delete optional.beforeTitle;
  for (const [key, value] of Object.entries(optional)) if (value !== undefined) (change as unknown as Raw)[key] = value;
  // A change the server's agent made is undone through the server, not here.
  if (change.activityId) delete change.madeInBrowser;
  return change;
}

/** The pill summary, the failure flag and the records a tool's output leaves on its call. */
export function recordToolResult(name: string, output: unknown): RecordedResult {
  const out: Raw = isRecord(output) ? output : {};
  const error = filled(out.error);
  if (error) return { summary: error, failed: true };
  // The agent answers a delete with a "delete_confirmation" result; the card keeps it as a "delete_node" record.
  const confirmation = readDeleteConfirmation(out.kind === 'delete_confirmation' ? { ...out, kind: 'delete_node' } : out.confirmation);
  const schemaConfirmation = readSchemaConfirmation(out.kind === 'schema_confirmation' ? out : out.schemaConfirmation);
  const blocksConfirmation = readBlocksConfirmation(out.kind === 'blocks_confirmation' ? out : out.blocksConfirmation);
  const canvasConfirmation = readCanvasConfirmation(out.kind === 'canvas_confirmation' ? out : out.canvasConfirmation);
  const confirmTitle = (title: string, fallback: string) => 'Confirmation needed: ' + (title.trim() || fallback);
  if (confirmation) return { summary: confirmTitle(confirmation.title, confirmation.title), failed: false, confirmation };
  if (schemaConfirmation) return { summary: confirmTitle(schemaConfirmation.title, 'property'), failed: false, schemaConfirmation };
  if (blocksConfirmation) return { summary: confirmTitle(blocksConfirmation.title, 'blocks'), failed: false, blocksConfirmation };
  if (canvasConfirmation) return { summary: confirmTitle(canvasConfirmation.title, 'canvas'), failed: false, canvasConfirmation };
  const change = pageChangeOf(name, out);
  if (change) return { summary: change.summary, failed: false, change };
  if (typeof out.kind === 'string' && KEPT_RESULT_KINDS.has(out.kind)) return { summary: filled(out.summary) ?? 'Completed', failed: false, result: out };
  return { summary: perToolSummary(name, out), failed: false };
}
