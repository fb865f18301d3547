// The settings page "activity": what agents and Norvane AI changed in this workspace, filtered by source, with the
// undo of single changes. A change that was edited since asks before it is undone by force.
import { useRef, useState } from 'react';
import { useInfiniteQuery, useQuery, useQueryClient } from '@tanstack/react-query';
import { Link } from '@tanstack/react-router';
import { getNode, isInTrash } from '../../documents/tree-queries';
import { messageOf } from '../../session/errors';
import { Button } from '../../ui/button';
import { listWorkspaceMembers, memberLabel } from '../../workspaces/server-workspaces';
import { useWorkspace, useWorkspaceAccess } from '../../workspaces/workspace-provider';
import { ConfirmDialog } from '../shell/confirm-dialog';
import {
  ACTIVITY_KEY,
  filterChoices,
  filterValue,
  fullTime,
  isUndoConflict,
  listActivity,
  readFilter,
  relativeTime,
  sourceName,
  undoEntry,
  type ActivityEntry,
  type ActivityFilter,
} from './agent-activity';
import { LISTS_FRESH_MS } from './api-tokens';
import { InlineError, ListNote, SettingsSection } from './settings-rows';
import { useTokens } from './tokens-section';
import { useDocValue } from '../../workspaces/use-doc-value';

export const ACTIVITY_TEXT = {
  section: 'Activity',
  filter: 'Filter by token',
  loadFailed: 'Activity could not be loaded',
  loadFailedHelp: 'Check your connection and try again.',
  none: 'No changes yet',
  noneAll: 'Changes made by AI agents and Norvane AI will show up here.',
  noneFiltered: 'Nothing from this source yet.',
  loadMore: 'Load more',
  loading: 'Loading…',
  undo: 'Undo',
  undone: 'Undone',
  cannotUndo: "Can't be undone",
  conflictTitle: 'Undo anyway?',
  conflictNote: 'This changed since. Undoing it now may overwrite the newer change.',
  undoAnyway: 'Undo anyway',
  undoFailed: 'Could not undo',
};

interface Target {
  to: string | null;
  title: string | null;
}

/** Where an entry's target can be opened, and the title it shows. */
function useTarget(entry: ActivityEntry): Target {
  const { workspaceId, indexDoc } = useWorkspace();
  const text = useDocValue(indexDoc, () => {
    if (!entry.targetId) return JSON.stringify({ to: null, title: entry.targetTitle ?? null });
    const node = getNode(indexDoc, entry.targetId);
    const title = entry.targetTitle ?? node?.title ?? null;
    if (!node || isInTrash(indexDoc, node.id)) return JSON.stringify({ to: null, title });
    const base = '/w/' + encodeURIComponent(workspaceId);
    const to = node.kind === 'database' ? `${base}/d/${encodeURIComponent(node.id)}/` : `${base}/p/${encodeURIComponent(node.id)}`;
    return JSON.stringify({ to, title });
  });
  return JSON.parse(text) as Target;
}

function EntryRow({ entry, memberName }: { entry: ActivityEntry; memberName: string | null }) {
  const { workspaceId } = useWorkspace();
  const client = useQueryClient();
  const target = useTarget(entry);
  const [running, setRunning] = useState(false);
  const [undone, setUndone] = useState(entry.undoneAt !== undefined);
  const [error, setError] = useState<string | null>(null);
  const [conflict, setConflict] = useState(false);

  const run = async (force: boolean) => {
    setRunning(true);
    setError(null);
    try {
      await undoEntry(workspaceId, entry.id, force);
      setUndone(true);
      void client.invalidateQueries({ queryKey: ACTIVITY_KEY });
    } catch (failure) {
      if (!force && isUndoConflict(failure)) setConflict(true);
      else setError(messageOf(failure, ACTIVITY_TEXT.undoFailed));
    } finally {
      setRunning(false);
    }
  };

  const tooltip = undone ? ACTIVITY_TEXT.undone : entry.undoable ? undefined : ACTIVITY_TEXT.cannotUndo;
  const meta = [sourceName(entry), memberName, target.to === null ? target.title : null].filter((part): part is string => Boolean(part));
  return (
    <li data-activity={entry.id} className="flex items-start gap-3 border-t border-black/5 py-3 dark:border-white/5">
      <div className="min-w-0 flex-1">
        <p className="text-sm">
          {entry.summary}
          {target.to !== null && target.title !== null && (
            <>
              {' '}
              <Link to={target.to} className="text-blue-600 underline dark:text-blue-400">
                {target.title || 'Untitled'}
              </Link>
            </>
          )}
        </p>
        <p className="mt-0.5 text-xs opacity-70">
          <time dateTime={entry.createdAt} title={fullTime(entry.createdAt)}>
            {relativeTime(entry.createdAt, Date.now())}
          </time>
          {meta.map((part) => ' · ' + part).join('')}
        </p>
        {error && <InlineError className="mt-1 block text-xs">{error}</InlineError>}
      </div>
      <span title={tooltip}>
        <Button size="sm" variant="outline" aria-label={'Undo: ' + entry.summary} disabled={running || undone || !entry.undoable} onClick={() => void run(false)}>
          {undone ? ACTIVITY_TEXT.undone : ACTIVITY_TEXT.undo}
        </Button>
      </span>
      <ConfirmDialog
        open={conflict}
        onOpenChange={setConflict}
        title={ACTIVITY_TEXT.conflictTitle}
        description={ACTIVITY_TEXT.conflictNote}
        confirmLabel={ACTIVITY_TEXT.undoAnyway}
        onConfirm={() => run(true)}
      />
    </li>
  );
}

export function ActivityPage() {
  const { workspaceId } = useWorkspace();
  const access = useWorkspaceAccess();
  const [filter, setFilter] = useState<ActivityFilter>({ kind: 'all' });
  const tokens = useTokens();
  const members = useQuery({
    queryKey: ['workspace-members', workspaceId],
    queryFn: () => listWorkspaceMembers(workspaceId),
    enabled: access.canManage,
    staleTime: LISTS_FRESH_MS,
    retry: false,
  });
  const activity = useInfiniteQuery({
    queryKey: [...ACTIVITY_KEY, workspaceId, filterValue(filter)],
    queryFn: ({ pageParam }) => listActivity(workspaceId, filter, pageParam),
    initialPageParam: null as string | null,
    getNextPageParam: (page) => page.nextCursor,
    staleTime: LISTS_FRESH_MS,
    retry: false,
  });
  const entries = activity.data?.pages.flatMap((page) => page.items) ?? [];
  // Tokens met in any list loaded so far stay in the filter when another source is chosen.
  const met = useRef(new Map<string, ActivityEntry>());
  for (const entry of entries) if (entry.tokenId && !met.current.has(entry.tokenId)) met.current.set(entry.tokenId, entry);
  const choices = filterChoices(tokens.data ?? [], [...met.current.values()]);
  const memberName = (userId: string | undefined) => {
    if (!access.canManage || !userId) return null;
    const member = members.data?.find((m) => m.userId === userId);
    return member ? memberLabel(member) : null;
  };

  return (
    <div data-screen="settings-activity">
      <SettingsSection id="activity" title={ACTIVITY_TEXT.section}>
        <label className="flex items-center gap-2 py-2 text-sm">
          <span className="sr-only">{ACTIVITY_TEXT.filter}</span>
          <select
            aria-label={ACTIVITY_TEXT.filter}
            value={filterValue(filter)}
            onChange={(event) => setFilter(readFilter(event.target.value))}
            className="rounded-md border border-black/15 bg-transparent px-2 py-1 text-sm dark:border-white/15"
          >
            {choices.map((choice) => (
              <option key={choice.value} value={choice.value}>
                {choice.label}
              </option>
            ))}
          </select>
        </label>
        {activity.isError && entries.length === 0 ? (
          <ListNote title={ACTIVITY_TEXT.loadFailed} help={ACTIVITY_TEXT.loadFailedHelp} onRetry={() => void activity.refetch()} />
        ) : activity.isSuccess && entries.length === 0 ? (
          <ListNote title={ACTIVITY_TEXT.none} help={filter.kind === 'all' ? ACTIVITY_TEXT.noneAll : ACTIVITY_TEXT.noneFiltered} />
        ) : (
          <ul>
            {entries.map((entry) => (
              <EntryRow key={entry.id} entry={entry} memberName={memberName(entry.userId)} />
            ))}
          </ul>
        )}
        {activity.hasNextPage && (
          <Button size="sm" variant="outline" className="mt-2" disabled={activity.isFetchingNextPage} onClick={() => void activity.fetchNextPage()}>
            {activity.isFetchingNextPage ? ACTIVITY_TEXT.loading : ACTIVITY_TEXT.loadMore}
          </Button>
        )}
      </SettingsSection>
    </div>
  );
}
