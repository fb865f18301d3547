// "/w/$workspaceId/journals": the journal, one page per day: today's page a click away, the latest entries with a
// preview of each, and a month calendar marking every day that has a page.
import { useEffect, useMemo, useState } from 'react';
import { DayPicker } from 'react-day-picker';
import 'react-day-picker/style.css';
import { journalId, todayJournalDate } from '../../model/journal-date';
import { displayTitle, isUntitled } from '../../navigation/tree-actions/display-title';
import { pagePath } from '../../navigation/tree-actions/tree-actions';
import { useTreeActions } from '../../navigation/tree-actions/use-tree-actions';
import { Button } from '../../ui/button';
import { relativeTime, shownLocale } from '../../ui/relative-time';
import { readOnlyProps } from '../../workspaces/read-only';
import { useWorkspace, useWorkspaceAccess } from '../../workspaces/workspace-provider';
import { CoverThumb } from '../folder-view/cover-thumb';
import { NodeLink } from '../folder-view/node-link';
import { ScreenLayout } from '../shell/screen-layout';
import { useIndexVersion } from '../shell/use-index-version';
import { journalEntries, LISTED_ENTRIES, readPreviews } from './journal-entries';

export const JOURNALS_TEXT = {
  title: 'Journals',
  description: 'One page per day, for whatever is on your mind.',
  today: 'Today',
  empty: 'No entries yet. Press Today to start one.',
};

const dateOfDay = (day: string) => {
  const [year, month, date] = day.split('-').map(Number);
  return new Date(year, month - 1, date);
};

export function JournalsScreen() {
  const { workspaceId, indexDoc, docs } = useWorkspace();
  const actions = useTreeActions();
  const { reason } = useWorkspaceAccess();
  const version = useIndexVersion(indexDoc);
  const locale = shownLocale();
  const entries = useMemo(() => journalEntries(indexDoc), [indexDoc, version]);
  const listed = entries.slice(0, LISTED_ENTRIES);
  const [previews, setPreviews] = useState<Map<string, string>>(new Map());
  const today = todayJournalDate();
  const [month, setMonth] = useState(() => dateOfDay(today));
  // Previews are read again only when the listed pages or their update times change.
  const previewKey = listed.map((node) => node.id + '@' + node.updatedAt).join(',');
  useEffect(() => {
    let live = true;
    void readPreviews(docs, listed.map((node) => node.id)).then((read) => live && setPreviews(read));
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [docs, previewKey]);
  const marked = useMemo(() => entries.map((node) => dateOfDay(node.journalDate!)), [entries]);
  const now = Date.now();

  return (
    <ScreenLayout
      title={JOURNALS_TEXT.title}
      description={JOURNALS_TEXT.description}
      actions={
        <Button {...readOnlyProps(reason)} onClick={() => reason === null && void actions.openJournal(today)}>
          {JOURNALS_TEXT.today}
        </Button>
      }
    >
      <div data-screen="journals" className="flex flex-col-reverse gap-6 md:flex-row md:items-start">
        <section aria-label="Entries" className="min-w-0 flex-1">
          {listed.length === 0 ? (
            <p className="text-sm opacity-70">{JOURNALS_TEXT.empty}</p>
          ) : (
            <ul>
              {listed.map((node) => (
                <li key={node.id} data-entry={node.journalDate}>
                  <NodeLink href={pagePath(workspaceId, node)} className="flex items-center gap-3 rounded-md px-2 py-2 hover:bg-black/5 dark:hover:bg-white/10">
                    <span className="min-w-0 flex-1">
                      <span className="flex items-baseline gap-2">
                        <span className={`truncate text-sm font-medium ${isUntitled(node) ? 'text-neutral-400' : ''}`}>{displayTitle(node, locale)}</span>
                        <span className="shrink-0 text-xs opacity-60">{relativeTime(node.updatedAt, now, locale)}</span>
                      </span>
                      <span data-preview className="block truncate text-xs opacity-70">
                        {previews.get(node.id) ?? ''}
                      </span>
                    </span>
                    {node.cover && <CoverThumb cover={node.cover} className="hidden h-10 w-16 shrink-0 rounded sm:block" />}
                  </NodeLink>
                </li>
              ))}
            </ul>
          )}
        </section>
        <DayPicker
          mode="single"
          selected={dateOfDay(today)}
          month={month}
          onMonthChange={setMonth}
          modifiers={{ entry: marked }}
          modifiersClassNames={{ entry: 'journal-day-with-entry font-semibold underline' }}
          onDayClick={(day) => {
            const date = todayJournalDate(day);
            if (journalId(date)) void actions.openJournal(date);
          }}
        />
      </div>
    </ScreenLayout>
  );
}
