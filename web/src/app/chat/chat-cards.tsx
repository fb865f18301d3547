// The pieces inside an answer: a pill per tool call, a card per change the agent made, and a card per change that
// waits for the person's consent.
import { useState } from 'react';
import { Link } from '@tanstack/react-router';
import { FilePen, FilePlus, FolderInput, FolderPlus, PencilLine, type LucideIcon } from 'lucide-react';
import type * as Y from 'yjs';
import { undoActivity } from '../../chat/activity-log';
import { clearedText, deleteDialogText, schemaWhat } from '../../chat/confirmation-texts';
import { lineDiff } from '../../chat/line-diff';
import type { ChatMessage, ConfirmationStatus, PageChange, ToolCallRecord } from '../../chat/thread-shape';
import { pillText } from '../../chat/tool-records';
import { getNode, isInTrash } from '../../documents/tree-queries';
import { pagePath } from '../../navigation/tree-actions/tree-actions';
import { Button } from '../../ui/button';
import { Dialog, DialogContent } from '../../ui/dialog';
import { canToggle } from './toggle-change';

export type ConfirmationKind = 'confirmation' | 'schemaConfirmation' | 'blocksConfirmation' | 'canvasConfirmation';

export interface CardActions {
  workspaceId: string;
  indexDoc: Y.Doc;
  streaming: boolean;
  readOnly: boolean;
  resolve(call: ToolCallRecord, kind: ConfirmationKind, decision: 'confirmed' | 'cancelled'): void;
  saveAnswer(message: ChatMessage): void;
  toggleChange(callId: string, change: PageChange): void;
}

/** The input as indented JSON, without its empty fields. */
function inputText(input: unknown): string {
  return JSON.stringify(input, (_, value: unknown) => (value === null || value === '' || (Array.isArray(value) && value.length === 0) ? undefined : value), 2) ?? '';
}

export function ToolPill({ call }: { call: ToolCallRecord }) {
  const [open, setOpen] = useState(false);
  const text = pillText(call);
  const opens = call.input !== undefined || Boolean(call.summary);
  return (
    <div data-tool-call={call.id} data-status={call.status} className="text-xs">
      <button
        type="button"
        disabled={!opens}
        aria-expanded={opens ? open : undefined}
        onClick={() => setOpen(!open)}
        className={`rounded-full border px-2 py-0.5 ${call.status === 'error' ? 'border-red-300 text-red-700 dark:text-red-300' : 'border-black/10 dark:border-white/15'}`}
      >
        {text}
      </button>
      {open && (
        <div className="mt-1 rounded bg-black/5 p-2 dark:bg-white/10">
          {call.input !== undefined && <pre className="overflow-x-auto whitespace-pre-wrap font-mono">{inputText(call.input)}</pre>}
          {call.summary && <p>{call.summary}</p>}
        </div>
      )}
    </div>
  );
}

function PathLine({ label, path }: { label: string; path?: string[] }) {
  if (!path) return null;
  return (
    <p className="text-xs text-neutral-500">
      {label} {path.length > 0 ? path.join(' / ') : 'Workspace'}
    </p>
  );
}

function OpenLink({ id, workspaceId, indexDoc }: { id: string; workspaceId: string; indexDoc: Y.Doc }) {
  const node = getNode(indexDoc, id);
  if (!node || node.kind === 'folder' || isInTrash(indexDoc, id)) return null;
  return (
    <Link to={pagePath(workspaceId, node)} className="text-xs underline">
      {node.kind === 'database' ? 'Open database' : 'Open page'}
    </Link>
  );
}

const MADE_HERE = 'Made in this browser: use Undo in the editor';

const CHANGE_ICONS: Record<PageChange['kind'], LucideIcon> = {
  edit: FilePen,
  create: FilePlus,
  move: FolderInput,
  create_folder: FolderPlus,
  rename: PencilLine,
};

function ChangeIcon({ kind }: { kind: PageChange['kind'] }) {
  const Icon = CHANGE_ICONS[kind];
  return <Icon size={14} aria-hidden className="shrink-0" />;
}

type UndoState = { kind: 'idle' | 'busy' | 'conflict' | 'done' } | { kind: 'failed'; message: string };

/** Changes the server's agent made are undone by the server, which may ask to undo anyway. */
function ActivityFooter({ workspaceId, activityId }: { workspaceId: string; activityId: string }) {
  const [state, setState] = useState<UndoState>({ kind: 'idle' });
  const run = (force: boolean) => {
    setState({ kind: 'busy' });
    undoActivity(workspaceId, activityId, force).then(
      (outcome) => setState({ kind: outcome === 'undone' ? 'done' : 'conflict' }),
      (failure: unknown) => setState({ kind: 'failed', message: failure instanceof Error && failure.message ? failure.message : 'Could not undo' }),
    );
  };
  if (state.kind === 'done') return <p className="mt-1 text-xs text-neutral-500">Undone</p>;
  return (
    <div className="mt-1 flex flex-wrap items-center gap-2 text-xs">
      {state.kind === 'conflict' ? (
        <>
          <span>This changed since. Undo anyway?</span>
          <button type="button" className="underline" onClick={() => run(true)}>
            Undo anyway
          </button>
        </>
      ) : (
        <button type="button" className="underline disabled:opacity-50" disabled={state.kind === 'busy'} onClick={() => run(false)}>
          Undo
        </button>
      )}
      {state.kind === 'failed' && <span role="alert" className="text-red-700 dark:text-red-300">{state.message}</span>}
    </div>
  );
}

function CardFooter({ activityId, workspaceId }: { activityId?: string; workspaceId: string }) {
  if (activityId) return <ActivityFooter workspaceId={workspaceId} activityId={activityId} />;
  return <p className="mt-1 text-xs text-neutral-500">{MADE_HERE}</p>;
}

export function ChangeCard({ callId, change, actions }: { callId: string; change: PageChange; actions: CardActions }) {
  const [shown, setShown] = useState(false);
  const hasDiff = change.kind === 'edit' && (change.beforeTitle !== undefined || change.beforeMarkdown !== undefined || change.afterMarkdown !== undefined);
  return (
    <div data-change-card={change.kind} className="rounded border border-black/10 p-2 text-sm dark:border-white/15">
      <p className="flex items-center gap-1.5 font-medium">
        <ChangeIcon kind={change.kind} />
        {change.summary}
        {change.reverted && <span className="ml-2 text-xs text-neutral-500">Reverted</span>}
      </p>
      {change.kind === 'move' && (
        <>
          <PathLine label="From" path={change.beforePath} />
          <PathLine label="To" path={change.afterPath} />
        </>
      )}
      {(change.kind === 'create' || change.kind === 'create_folder') && <PathLine label="In" path={change.afterPath} />}
      <div className="mt-1 flex flex-wrap items-center gap-2">
        {hasDiff && (
          <button type="button" className="text-xs underline" onClick={() => setShown(!shown)}>
            {shown ? 'Hide changes' : 'Show changes'}
          </button>
        )}
        {canToggle(change) && (
          <button type="button" className="text-xs underline disabled:opacity-50" disabled={actions.streaming} onClick={() => actions.toggleChange(callId, change)}>
            {change.reverted ? 'Reapply' : 'Undo'}
          </button>
        )}
        {change.kind !== 'create_folder' && change.nodeKind !== 'folder' && <OpenLink id={change.pageId} workspaceId={actions.workspaceId} indexDoc={actions.indexDoc} />}
      </div>
      {shown && <ChangeDiff before={change.beforeMarkdown ?? ''} after={change.afterMarkdown ?? ''} beforeTitle={change.beforeTitle} afterTitle={change.afterTitle} />}
      {(change.madeInBrowser || change.activityId) && <CardFooter activityId={change.activityId} workspaceId={actions.workspaceId} />}
    </div>
  );
}

function ChangeDiff({ before, after, beforeTitle, afterTitle }: { before: string; after: string; beforeTitle?: string; afterTitle?: string }) {
  return (
    <div className="mt-1 rounded bg-black/5 p-2 font-mono text-xs dark:bg-white/10">
      {beforeTitle !== undefined && beforeTitle !== afterTitle && (
        <p>
          <del>{beforeTitle}</del> → {afterTitle}
        </p>
      )}
      {lineDiff(before, after).map((line) => (
        <div key={line.id} data-diff={line.kind} className={line.kind === 'removed' ? 'text-red-700 dark:text-red-300' : line.kind === 'added' ? 'text-green-700 dark:text-green-300' : ''}>
          {(line.kind === 'removed' ? '- ' : line.kind === 'added' ? '+ ' : '  ') + line.text}
        </div>
      ))}
    </div>
  );
}

const STATUS_TEXT: Record<ConfirmationStatus, string> = { pending: 'Confirmation required', confirmed: 'Applied', cancelled: 'Cancelled' };

interface ConfirmationView {
  title: string;
  status: ConfirmationStatus;
  details: string[];
  reason?: string;
  path?: string[];
  confirmLabel: string;
}

function viewOf(call: ToolCallRecord): { kind: ConfirmationKind; view: ConfirmationView } | null {
  if (call.confirmation) {
    const record = call.confirmation;
    return {
      kind: 'confirmation',
      view: { title: record.title, status: record.status, details: [], reason: record.reason, path: record.path, confirmLabel: `Move ${record.nodeKind} “${record.title}” to Trash` },
    };
  }
  if (call.schemaConfirmation) {
    const record = call.schemaConfirmation;
    const details = [schemaWhat(record)];
    if (record.cleared > 0) details.push(`This clears ${clearedText(record.cleared)}.`);
    return { kind: 'schemaConfirmation', view: { title: record.title || 'Change a property', status: record.status, details, confirmLabel: 'Apply change' } };
  }
  if (call.blocksConfirmation) {
    const record = call.blocksConfirmation;
    return { kind: 'blocksConfirmation', view: { title: record.title || 'Change blocks', status: record.status, details: [`On “${record.pageTitle}”`], reason: record.reason, confirmLabel: 'Apply change' } };
  }
  if (call.canvasConfirmation) {
    const record = call.canvasConfirmation;
    const deleted = record.items.map((item) => item.type + (item.text ? ': ' + item.text : ''));
    return {
      kind: 'canvasConfirmation',
      view: { title: record.title || 'Change the canvas', status: record.status, details: [`On “${record.pageTitle}”`, ...deleted], reason: record.reason, confirmLabel: 'Apply change' },
    };
  }
  return null;
}

export function ConfirmationCard({ call, actions }: { call: ToolCallRecord; actions: CardActions }) {
  const [asking, setAsking] = useState(false);
  const found = viewOf(call);
  if (!found) return null;
  const { kind, view } = found;
  // A delete is asked once more in a dialog that says what goes with the item.
  const confirm = () => (kind === 'confirmation' ? setAsking(true) : actions.resolve(call, kind, 'confirmed'));
  return (
    <div data-confirmation-card={kind} data-status={view.status} className="rounded border border-amber-300 p-2 text-sm">
      <p className="font-medium">{view.title}</p>
      <p className="text-xs text-neutral-500">{STATUS_TEXT[view.status]}</p>
      {view.path && view.path.length > 0 && <p className="text-xs text-neutral-500">{view.path.join(' / ')}</p>}
      {view.details.map((detail, index) => (
        <p key={index} className="text-xs">
          {detail}
        </p>
      ))}
      {view.reason && <p className="text-xs italic">{view.reason}</p>}
      {call.confirmation && (
        <Dialog open={asking} onOpenChange={setAsking}>
          <DialogContent title={view.confirmLabel} description={deleteDialogText(call.confirmation)}>
            <div className="mt-5 flex justify-end gap-2">
              <Button variant="ghost" onClick={() => setAsking(false)}>
                Cancel
              </Button>
              <Button
                variant="destructive"
                onClick={() => {
                  setAsking(false);
                  actions.resolve(call, kind, 'confirmed');
                }}
              >
                Move to Trash
              </Button>
            </div>
          </DialogContent>
        </Dialog>
      )}
      {view.status === 'pending' && (
        <div className="mt-2 flex gap-2">
          <Button size="sm" disabled={actions.streaming || actions.readOnly} title={actions.readOnly ? 'This workspace is read-only' : undefined} onClick={confirm}>
            {view.confirmLabel}
          </Button>
          <Button size="sm" variant="outline" disabled={actions.streaming} onClick={() => actions.resolve(call, kind, 'cancelled')}>
            Cancel
          </Button>
        </div>
      )}
    </div>
  );
}

const isRecord = (value: unknown): value is Record<string, unknown> => typeof value === 'object' && value !== null && !Array.isArray(value);
const texts = (value: unknown) => (Array.isArray(value) ? value.filter((item): item is string => typeof item === 'string') : []);

/** A cell as a row card shows it: empty values and checkboxes in words, lists joined. */
export function cellText(value: unknown): string {
  if (value === null || value === undefined || value === '' || (Array.isArray(value) && value.length === 0)) return 'empty';
  if (value === true) return 'checked';
  if (value === false) return 'unchecked';
  if (Array.isArray(value)) return value.map(cellText).join(', ');
  return typeof value === 'object' ? JSON.stringify(value) : String(value);
}

function RowCells({ result }: { result: Record<string, unknown> }) {
  const before = isRecord(result.before) ? result.before : {};
  const after = isRecord(result.after) ? result.after : {};
  const created = new Set(texts(result.createdOptions));
  const names = Object.keys(after).filter((name) => JSON.stringify(after[name]) !== JSON.stringify(before[name]));
  const title = typeof result.title === 'string' ? result.title : '';
  const beforeTitle = typeof result.beforeTitle === 'string' ? result.beforeTitle : undefined;
  return (
    <ul className="text-xs">
      {beforeTitle !== undefined && beforeTitle !== title && (
        <li>
          <del>{beforeTitle}</del> → {title}
        </li>
      )}
      {names.map((name) => {
        const value = after[name];
        const isNew = (Array.isArray(value) ? value : [value]).some((item) => typeof item === 'string' && created.has(item));
        return (
          <li key={name} data-cell={name}>
            {name}: {cellText(value)}
            {isNew && <span className="ml-1 text-neutral-500">(new option)</span>}
          </li>
        );
      })}
    </ul>
  );
}

function DoneWithoutAsking({ done }: { done: unknown }) {
  if (!isRecord(done)) return null;
  const text =
    done.reason === 'quote' && typeof done.quote === 'string'
      ? `Done without asking, as you said: “${done.quote}”`
      : 'Done without asking because Let AI change and delete without asking is on';
  return <p className="mt-1 text-xs text-neutral-500">{text}</p>;
}

function ResultLink({ result, actions }: { result: Record<string, unknown>; actions: CardActions }) {
  const workspace = '/w/' + encodeURIComponent(actions.workspaceId);
  const dbId = typeof result.dbId === 'string' ? result.dbId : undefined;
  const pageId = typeof result.pageId === 'string' ? result.pageId : undefined;
  if ((result.kind === 'row_create' || result.kind === 'row_edit') && dbId && typeof result.rowId === 'string') {
    return (
      <Link to={`${workspace}/d/${encodeURIComponent(dbId)}/r/${encodeURIComponent(result.rowId)}`} className="text-xs underline">
        Open row
      </Link>
    );
  }
  if (result.kind === 'canvas_edit' && pageId && getNode(actions.indexDoc, pageId)) {
    return (
      <Link to={`${workspace}/p/${encodeURIComponent(pageId)}`} search={{ mode: 'canvas' }} className="text-xs underline">
        Open canvas
      </Link>
    );
  }
  const target = dbId ?? pageId;
  return target ? <OpenLink id={target} workspaceId={actions.workspaceId} indexDoc={actions.indexDoc} /> : null;
}

export function ResultCard({ call, actions }: { call: ToolCallRecord; actions: CardActions }) {
  const [shown, setShown] = useState(false);
  const result = call.result;
  if (!result) return null;
  const rows = result.kind === 'row_create' || result.kind === 'row_edit';
  const diff = result.kind === 'block_edit' && (typeof result.beforeMarkdown === 'string' || typeof result.afterMarkdown === 'string');
  return (
    <div data-result-card={String(result.kind)} className="rounded border border-black/10 p-2 text-sm dark:border-white/15">
      <p>{typeof result.summary === 'string' && result.summary.trim() ? result.summary : pillText(call)}</p>
      {rows && <RowCells result={result} />}
      <div className="mt-1 flex flex-wrap items-center gap-2">
        {diff && (
          <button type="button" className="text-xs underline" onClick={() => setShown(!shown)}>
            {shown ? 'Hide changes' : 'Show changes'}
          </button>
        )}
        <ResultLink result={result} actions={actions} />
      </div>
      {shown && <ChangeDiff before={String(result.beforeMarkdown ?? '')} after={String(result.afterMarkdown ?? '')} />}
      <DoneWithoutAsking done={result.doneWithoutAsking} />
      <CardFooter activityId={typeof result.activityId === 'string' && result.activityId ? result.activityId : undefined} workspaceId={actions.workspaceId} />
    </div>
  );
}
