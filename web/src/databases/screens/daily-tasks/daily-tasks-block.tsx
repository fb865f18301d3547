// The daily-tasks block: for the shown day, what was finished and started since the last journal day, and each
// source database's open tasks, ticked, started and reopened through that database's own actions (and so its own
// read-only state). Sources are the block's own, else the person's default.
import { OnceField } from '../once-field';
import { useEffect, useMemo, useReducer, useRef, useState, useSyncExternalStore, type KeyboardEvent } from 'react';
import type * as Y from 'yjs';
import { getNode, isInTrash, listNodes } from '../../../documents/tree-queries';
import { getDailyTaskSources, setDailyTaskSources, type DailyTaskSource } from '../../../documents/user-doc';
import type { DailyTasksBlockProps } from '../../../editor/core/editor-context';
import { Dialog, DialogContent } from '../../../ui/dialog';
import { showNotice } from '../../../ui/notice';
import { useWorkspace, useWorkspaceAccess } from '../../../workspaces/workspace-provider';
import { readOnlyNotice } from '../../../workspaces/read-only';
import { DatabaseActions } from '../../actions';
import { dailyTasksDigest, type DigestLists, type DigestTask } from '../../digest';
import { dayInZone, isRealDay } from '../../dates';
import type { PropertyRecord } from '../../layout';
import type { DatabaseSnapshot } from '../../snapshot';
import { taskProperty } from '../../tasks';
import { acquireDatabase, type DatabaseObserver } from '../observer';
import { screenLocale, screenTimeZone, TRASHED_HINT } from '../database-context';
import { useIndexValue } from '../use-documents';
import { usePortalBlocks } from '../database-block';
import { longDate, parseSources, shortDate, sinceDay, sinceHeading, sinceNote, taskValue, writeSources, type TaskMove } from './daily-day';

export const NO_SOURCES = 'Choose the databases whose tasks this block lists.';
export const NO_TASK_PROPERTY = 'None of the chosen databases has a Status or Checkbox property.';
export const SOURCES_GONE = 'The databases chosen for this block are gone.';
const SEARCH_LIMIT = 30;

export interface DailyTasksProps extends DailyTasksBlockProps {
  openRow: (dbId: string, rowId: string) => void;
  /** The journal day of the page around the block, shown unless a day is pinned. */
  journalDay?: string;
}

interface OpenSource {
  observer: DatabaseObserver;
  actions: DatabaseActions;
}

/** The day as this screen's calendar has it, moving on at midnight and when the window comes back. */
function useToday(timeZone: string): string {
  const [today, setToday] = useState(() => dayInZone(Date.now(), timeZone));
  useEffect(() => {
    const check = () => setToday(dayInZone(Date.now(), timeZone));
    window.addEventListener('focus', check);
    // Checked each minute: a day boundary in the screen's zone is at most a minute late.
    const timer = setInterval(check, 60_000);
    return () => {
      window.removeEventListener('focus', check);
      clearInterval(timer);
    };
  }, [timeZone]);
  return today;
}

function useUserSources(userDoc: Y.Doc): DailyTaskSource[] {
  const text = useSyncExternalStore(
    (listener) => {
      const map = userDoc.getMap('dailyTasks');
      map.observeDeep(listener);
      return () => map.unobserveDeep(listener);
    },
    () => JSON.stringify(getDailyTaskSources(userDoc)),
  );
  return useMemo(() => JSON.parse(text) as DailyTaskSource[], [text]);
}

type SourceState = 'ready' | 'missing';

/** Each source database opened and watched while the block is shown; gone or trashed ones are missing. */
function useSources(ids: readonly string[]): { opened: Map<string, OpenSource>; states: Map<string, SourceState> } {
  const workspace = useWorkspace();
  const access = useWorkspaceAccess();
  const accessHint = access.reason ? readOnlyNotice(access.reason) : null;
  const hint = useRef(accessHint);
  hint.current = accessHint;
  const statesText = useIndexValue(workspace.indexDoc, () =>
    ids.map((id) => {
      const node = getNode(workspace.indexDoc, id);
      return node?.kind === 'database' && !isInTrash(workspace.indexDoc, id) ? 'ready' : 'missing';
    }).join(','),
  );
  const states = useMemo(() => new Map(ids.map((id, i) => [id, statesText.split(',')[i] as SourceState])), [ids, statesText]);
  const [opened, setOpened] = useState<Map<string, OpenSource>>(new Map());
  const [, redraw] = useReducer((count: number) => count + 1, 0);
  const ready = ids.filter((id) => states.get(id) === 'ready').join(',');
  useEffect(() => {
    let live = true;
    const held: Array<() => void> = [];
    const found = new Map<string, OpenSource>();
    setOpened(new Map());
    for (const id of ready ? ready.split(',') : []) {
      workspace.docs.openDatabase(id).then(
        (handle) => {
          if (!live) return handle.release();
          const acquired = acquireDatabase(handle.doc, workspace.indexDoc, id, workspace.undo);
          const stop = acquired.observer.subscribe(() => redraw());
          held.push(() => {
            stop();
            acquired.release();
            handle.release();
          });
          const actions = new DatabaseActions({
            indexDoc: workspace.indexDoc,
            dbDoc: handle.doc,
            dbId: id,
            undo: acquired.undo,
            userId: workspace.userId,
            notify: (notice) => showNotice(notice.message, notice.action?.run),
            // The source's own state: the workspace's access, or the database in the trash.
            readOnly: () => hint.current ?? (isInTrash(workspace.indexDoc, id) ? TRASHED_HINT : null),
            locale: screenLocale(),
            timeZone: screenTimeZone(),
          });
          found.set(id, { observer: acquired.observer, actions });
          setOpened(new Map(found));
        },
        () => undefined,
      );
    }
    return () => {
      live = false;
      held.forEach((release) => release());
    };
    // The sources are named by their ids.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [ready, workspace.docs, workspace.indexDoc, workspace.undo, workspace.userId]);
  return { opened, states };
}

/** Days with a journal page that is not in the trash. */
function useJournalDays(indexDoc: Y.Doc): Set<string> {
  const text = useIndexValue(indexDoc, () =>
    listNodes(indexDoc)
      .filter((node) => node.journalDate && !isInTrash(indexDoc, node.id))
      .map((node) => node.journalDate)
      .sort()
      .join(','),
  );
  return useMemo(() => new Set(text ? text.split(',') : []), [text]);
}

export function DailyTasks({ sources, day, editable, setSources, setDay, openRow, journalDay }: DailyTasksProps) {
  const workspace = useWorkspace();
  const locale = screenLocale();
  const timeZone = screenTimeZone();
  const today = useToday(timeZone);
  const own = useMemo(() => parseSources(sources), [sources]);
  const fallback = useUserSources(workspace.userDoc);
  const list = own.length > 0 ? own : fallback;
  const ids = useMemo(() => list.map((source) => source.databaseId), [list]);
  const { opened, states } = useSources(ids);
  const journalDays = useJournalDays(workspace.indexDoc);
  const [expanded, setExpanded] = useState<ReadonlySet<string>>(new Set());
  const [picking, setPicking] = useState(false);
  const [adding, setAdding] = useState(false);
  const lastTouched = useRef<string | null>(null);
  const shown = isRealDay(day) && day <= today ? day : journalDay && isRealDay(journalDay) ? journalDay : today;
  const snapshots = new Map<string, DatabaseSnapshot>();
  for (const [id, source] of opened) snapshots.set(id, source.observer.snapshot());
  const usable = list.filter((source) => {
    const snapshot = snapshots.get(source.databaseId);
    return snapshot && taskProperty(snapshot.properties, snapshot.taskPropId);
  });
  const context = { userId: workspace.userId, locale, timeZone, now: Date.now(), userName: () => undefined };
  const digest = dailyTasksDigest(
    shown,
    today,
    sinceDay(shown, journalDays) ?? undefined,
    usable.map((source) => {
      const snapshot = snapshots.get(source.databaseId)!;
      return { dbId: source.databaseId, snapshot, view: snapshot.views.find((view) => view.id === source.viewId) };
    }),
    expanded,
    context,
  );
  const titleOf = (id: string) => getNode(workspace.indexDoc, id)?.title || 'Untitled';

  const move = (task: DigestTask, how: TaskMove) => {
    const source = opened.get(task.dbId);
    const snapshot = snapshots.get(task.dbId);
    const property = snapshot && taskProperty(snapshot.properties, snapshot.taskPropId);
    if (!source || !property) return;
    const next = taskValue(property, how);
    if ('refusal' in next) return showNotice(next.refusal);
    lastTouched.current = task.dbId;
    source.actions.setCell(task.rowId, property.id, next.value);
  };

  function onKeyDown(event: KeyboardEvent) {
    if ((event.target as HTMLElement).closest('input,textarea,select,[contenteditable="true"]')) return;
    if (!(event.ctrlKey || event.metaKey) || event.altKey || event.key.toLowerCase() !== 'z') return;
    const source = lastTouched.current ? opened.get(lastTouched.current) : undefined;
    if (!source) return;
    event.preventDefault();
    if (event.shiftKey) source.actions.redo();
    else source.actions.undo();
  }

  const sourcesLabel = list.length === 0 ? 'Sources' : list.length === 1 ? titleOf(list[0].databaseId) : `${list.length} sources`;
  const allGone = list.length > 0 && list.every((source) => states.get(source.databaseId) === 'missing');
  const loading = list.some((source) => states.get(source.databaseId) === 'ready' && !opened.has(source.databaseId));
  const first = usable[0];

  let body: React.ReactNode;
  if (list.length === 0) body = <p className="opacity-70">{NO_SOURCES}</p>;
  else if (allGone) body = <p className="opacity-70">{SOURCES_GONE}</p>;
  else if (loading) body = <p className="opacity-70">Loading…</p>;
  else if (usable.length === 0) body = <p className="opacity-70">{NO_TASK_PROPERTY}</p>;
  else {
    const line = (task: DigestTask, note?: string) => (
      <TaskLine key={task.dbId + task.rowId} task={task} note={note} day={shown} locale={locale} onMove={move} openRow={openRow} snapshot={snapshots.get(task.dbId)} />
    );
    const sinceDayText = digest.since;
    body = (
      <>
        <section aria-label="Since" className="mb-2">
          <h3 className="font-medium">{sinceHeading(sinceDayText, shown, locale)}</h3>
          <TaskLists lists={digest.yesterday} line={line} empty={sinceDayText === null ? 'Nothing finished in the last 14 days' : 'Nothing finished or started'} />
        </section>
        {digest.thisDay ? (
          <>
            <section aria-label="Finished this day">
              <h3 className="font-medium">Finished this day</h3>
              {digest.thisDay.completed.length === 0 ? <p className="opacity-60">Nothing finished</p> : digest.thisDay.completed.map((task) => line(task))}
            </section>
            <section aria-label="Started this day">
              <h3 className="font-medium">Started this day</h3>
              {digest.thisDay.started.length === 0 ? <p className="opacity-60">Nothing started</p> : digest.thisDay.started.map((task) => line(task, 'Started'))}
            </section>
          </>
        ) : (
          <section aria-label="Today">
            <h3 className="font-medium">{(shown === today ? 'Today' : 'Day') + ' · ' + longDate(shown, locale)}</h3>
            {(digest.sections ?? []).map((section) => (
              <div key={section.dbId} data-daily-section={section.dbId}>
                {usable.length > 1 && <h4 className="text-sm opacity-70">{titleOf(section.dbId)}</h4>}
                {section.tasks.length === 0 ? <p className="opacity-60">No open tasks</p> : section.tasks.map((task) => line(task))}
                {section.hidden > 0 && (
                  <button type="button" className="text-sm opacity-70" onClick={() => setExpanded((current) => new Set([...current, section.dbId]))}>
                    {`Show ${section.hidden} more`}
                  </button>
                )}
              </div>
            ))}
            {editable && first && (adding ? <NewTask onAdd={(title) => { lastTouched.current = first.databaseId; opened.get(first.databaseId)?.actions.addRow({ title }); }} onDone={() => setAdding(false)} /> : (
              <button type="button" className="mt-1 text-sm opacity-70" onClick={() => setAdding(true)}>
                Add task
              </button>
            ))}
          </section>
        )}
      </>
    );
  }

  return (
    <div data-daily-tasks="" className="my-2 rounded-lg border border-black/10 p-3 text-sm" onKeyDown={onKeyDown}>
      <header className="mb-2 flex items-center gap-2">
        <span className="font-semibold">Daily tasks</span>
        <DayButton day={isRealDay(day) && day <= today ? day : ''} today={today} locale={locale} editable={editable} setDay={setDay} />
        <span className="ml-auto" />
        {editable && (
          <button type="button" aria-label={list.length === 0 ? 'Sources' : 'Sources: ' + sourcesLabel} onClick={() => setPicking(true)} className="rounded px-2 py-0.5 hover:bg-black/5">
            {sourcesLabel}
          </button>
        )}
      </header>
      {body}
      {picking && <SourcesDialog list={list} own={own.length > 0} snapshots={snapshots} opened={opened} states={states} setSources={setSources} onClose={() => setPicking(false)} />}
    </div>
  );
}

function TaskLists({ lists, line, empty }: { lists: DigestLists; line: (task: DigestTask, note?: string) => React.ReactNode; empty: string }) {
  if (lists.completed.length === 0 && lists.started.length === 0) return <p className="opacity-60">{empty}</p>;
  return (
    <>
      {lists.completed.map((task) => line(task))}
      {lists.started.map((task) => line(task, 'Started'))}
    </>
  );
}

function TaskLine({ task, note, day, locale, onMove, openRow, snapshot }: {
  task: DigestTask;
  note?: string;
  day: string;
  locale: string;
  onMove: (task: DigestTask, how: TaskMove) => void;
  openRow: (dbId: string, rowId: string) => void;
  snapshot?: DatabaseSnapshot;
}) {
  const done = task.stage === 'done';
  const title = task.title || 'Untitled';
  const property: PropertyRecord | undefined = snapshot && taskProperty(snapshot.properties, snapshot.taskPropId);
  const shownNote = note ?? (done && task.doneDay === day ? 'completed today' : task.stage === 'in_progress' && task.startDay ? sinceNote(task.startDay, day, locale) : undefined);
  return (
    <div className="flex items-center gap-2 py-0.5" data-task={task.rowId}>
      <input type="checkbox" aria-label={(done ? 'Reopen' : 'Complete') + ' ' + title} checked={done} onChange={() => onMove(task, done ? 'reopen' : 'complete')} />
      <button type="button" className="min-w-0 truncate text-left hover:underline" onClick={() => openRow(task.dbId, task.rowId)}>
        {task.icon && <span aria-hidden="true">{task.icon} </span>}
        {title}
      </button>
      {shownNote && <span className="text-xs opacity-60">{shownNote}</span>}
      {property?.type === 'status' && (
        <select
          aria-label={`Status of ${title}: ${task.option?.name ?? 'No status'}`}
          value={task.option?.id ?? ''}
          onChange={(event) => {
            const option = property.options.find((candidate) => candidate.id === event.target.value);
            const how: TaskMove = option?.group === 'done' ? 'complete' : option?.group === 'in_progress' ? 'start' : 'reopen';
            onMove(task, how);
          }}
          className="ml-auto rounded bg-black/5 px-1 text-xs"
        >
          {!task.option && <option value="">No status</option>}
          {property.options.map((option) => (
            <option key={option.id} value={option.id}>
              {option.name}
            </option>
          ))}
        </select>
      )}
    </div>
  );
}

function NewTask({ onAdd, onDone }: { onAdd: (title: string) => void; onDone: () => void }) {
  return (
    <OnceField
      aria-label="New task"
      placeholder="Task title"
      onCommit={(title) => {
        if (title.trim() !== '') onAdd(title.trim());
      }}
      onDone={onDone}
      className="mt-1 w-full rounded border border-black/10 px-2 py-1"
    />
  );
}

function DayButton({ day, today, locale, editable, setDay }: { day: string; today: string; locale: string; editable: boolean; setDay: (day: string) => void }) {
  const [open, setOpen] = useState(false);
  return (
    <span className="relative">
      <button type="button" disabled={!editable} onClick={() => setOpen(!open)} className="rounded px-2 py-0.5 hover:bg-black/5">
        {day ? shortDate(day, locale) : 'Today'}
      </button>
      {open && (
        <span className="absolute left-0 top-full z-20 flex flex-col gap-1 rounded border border-black/10 bg-white p-2 shadow dark:bg-neutral-900">
          <button type="button" onClick={() => (setDay(''), setOpen(false))}>
            Follow today
          </button>
          <label className="flex items-center gap-1">
            Pin to date
            <input
              type="date"
              aria-label="Pin to date"
              max={today}
              value={day}
              onChange={(event) => {
                const picked = event.target.value;
                // A day after today cannot be pinned.
                if (isRealDay(picked) && picked <= today) {
                  setDay(picked);
                  setOpen(false);
                }
              }}
            />
          </label>
        </span>
      )}
    </span>
  );
}

/** The property a source's tasks follow, and its date columns when the database lacks them. */
function TaskPropertyChoice({ snapshot, task, viewId, actions }: { snapshot: DatabaseSnapshot; task: PropertyRecord; viewId?: string; actions?: DatabaseActions }) {
  const choices = snapshot.properties.filter((property) => property.type === 'status' || property.type === 'checkbox');
  // As the database counts them: by type, or by name.
  const has = (type: string, name: string) => snapshot.properties.some((property) => property.type === type || property.name.trim().toLowerCase() === name.toLowerCase());
  const hasDates = has('started_time', 'Started on') && has('completed_time', 'Completed on');
  return (
    <>
      <select aria-label="Status property" value={task.id} disabled={!actions} onChange={(event) => actions?.setTaskProperty(event.target.value)}>
        {choices.map((property) => (
          <option key={property.id} value={property.id}>
            {property.name}
          </option>
        ))}
      </select>
      {task.type === 'checkbox' && <span className="text-xs opacity-70">Only Completed on (a checkbox has no In progress)</span>}
      {!hasDates && (
        <button type="button" title="Shows Started on and Completed on in the table" disabled={!actions} onClick={() => actions?.addTaskDateColumns(viewId)}>
          Add date columns
        </button>
      )}
    </>
  );
}

function SourcesDialog({ list, own, snapshots, opened, states, setSources, onClose }: {
  list: DailyTaskSource[];
  own: boolean;
  snapshots: Map<string, DatabaseSnapshot>;
  opened: ReadonlyMap<string, OpenSource>;
  states: Map<string, SourceState>;
  setSources: (sources: string) => void;
  onClose: () => void;
}) {
  const workspace = useWorkspace();
  const [query, setQuery] = useState('');
  const databases = useIndexValue(workspace.indexDoc, () =>
    JSON.stringify(
      listNodes(workspace.indexDoc)
        .filter((node) => node.kind === 'database' && !isInTrash(workspace.indexDoc, node.id))
        .map((node) => [node.id, node.title]),
    ),
  );
  const all = JSON.parse(databases) as [string, string][];
  const key = query.trim().toLowerCase();
  const matches = all.filter(([, title]) => (title || 'Untitled').toLowerCase().includes(key)).slice(0, SEARCH_LIMIT);
  const chosen = new Map(list.map((source) => [source.databaseId, source]));
  const store = (next: DailyTaskSource[]) => setSources(writeSources(next));
  return (
    <Dialog open onOpenChange={(open) => !open && onClose()}>
      <DialogContent title="Sources" description="The databases whose tasks this block lists. Changes apply at once." closeButton placement="top" size="md">
        <div className="mt-3 flex flex-col gap-2 text-sm">
          {list.length === 0 && (
            <p className="opacity-70">
              No sources yet. <span>Pick where your tasks live</span>
            </p>
          )}
          {list
            .filter((source) => states.get(source.databaseId) === 'missing')
            .map((source) => (
              <div key={source.databaseId} className="flex items-center gap-2">
                <span className="opacity-70">Missing database</span>
                <button type="button" onClick={() => store(list.filter((other) => other.databaseId !== source.databaseId))}>
                  Remove
                </button>
              </div>
            ))}
          <input aria-label="Search databases" placeholder="Search databases" value={query} onChange={(event) => setQuery(event.target.value)} className="rounded border border-black/10 px-2 py-1" />
          {all.length === 0 ? (
            <p className="opacity-70">No databases in this workspace yet</p>
          ) : matches.length === 0 ? (
            <p className="opacity-70">No databases match</p>
          ) : (
            matches.map(([id, title]) => {
              const source = chosen.get(id);
              const snapshot = snapshots.get(id);
              const task = snapshot && taskProperty(snapshot.properties, snapshot.taskPropId);
              return (
                <div key={id} className="flex flex-wrap items-center gap-2" data-source={id}>
                  <label className="flex items-center gap-1">
                    <input
                      type="checkbox"
                      checked={source !== undefined}
                      onChange={(event) => store(event.target.checked ? [...list, { databaseId: id }] : list.filter((other) => other.databaseId !== id))}
                    />
                    {'Use ' + (title || 'Untitled')}
                  </label>
                  {source && snapshot && (
                    <select
                      aria-label="View"
                      value={source.viewId ?? ''}
                      onChange={(event) => store(list.map((other) => (other.databaseId === id ? (event.target.value ? { databaseId: id, viewId: event.target.value } : { databaseId: id }) : other)))}
                    >
                      <option value="">All rows</option>
                      {snapshot.views.map((view) => (
                        <option key={view.id} value={view.id}>
                          {view.name}
                        </option>
                      ))}
                    </select>
                  )}
                  {source && snapshot && task && <TaskPropertyChoice snapshot={snapshot} task={task} viewId={source.viewId} actions={opened.get(id)?.actions} />}
                  {source && snapshot && !task && <span className="text-xs opacity-70">Needs a Status or Checkbox property</span>}
                </div>
              );
            })
          )}
          <div className="mt-2 flex justify-end gap-2">
            {own && (
              <button type="button" onClick={() => setSources('')}>
                Use my default
              </button>
            )}
            <button
              type="button"
              onClick={() => {
                setDailyTaskSources(workspace.userDoc, list);
                showNotice('Saved as your default');
              }}
            >
              Save as my default
            </button>
          </div>
        </div>
      </DialogContent>
    </Dialog>
  );
}

/** The editor's `dailyTasks` callbacks and the portals they fill, to be drawn by the page. */
export function useDailyTasksBlocks(openRow: (dbId: string, rowId: string) => void, journalDay?: string) {
  const { callbacks, portals } = usePortalBlocks<DailyTasksBlockProps>((props) => <DailyTasks {...props} openRow={openRow} journalDay={journalDay} />);
  return { dailyTasks: callbacks, portals };
}
