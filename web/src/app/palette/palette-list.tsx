// The palette's sections as a list box, shared by the dialog and the search screen: the input keeps the focus and
// points at the selected option, so the arrow keys, Enter and typing all go to one place.
import { useEffect, useState, type KeyboardEvent, type ReactNode } from 'react';
import { useRouter, useRouterState } from '@tanstack/react-router';
import { openLocalGraph } from '../../navigation/page-screen/local-graph-open';
import { useShell } from '../../navigation/shell-state/use-shell';
import { useTreeActions } from '../../navigation/tree-actions/use-tree-actions';
import { useWorkspace } from '../../workspaces/workspace-provider';
import { useTheme } from '../boot/theme';
import { NodeIcon } from '../sidebar/node-icon';
import { keyText } from '../../navigation/shortcuts/shortcut-store';
import type { ShortcutId } from '../../navigation/shortcuts/shortcut-table';
import { pageTemplateActions } from '../../workspaces/page-templates';
import { useBackupChoice } from '../backup/backup-choice-dialog';
import { useBackupDownload } from '../backup/use-backup-download';
import { flatItems, highlightSegments, hitLink, hitTarget, keptSelection, paletteTitle, stepSelection, type PaletteAction, type PaletteItem, type PaletteSection } from './palette-model';

/** The list's selection: kept while its item is listed, else the first item. */
export function useSelection(sections: PaletteSection[]) {
  const [chosen, setChosen] = useState<string | null>(null);
  const selected = keptSelection(sections, chosen);
  return {
    selected,
    select: setChosen,
    step: (by: 1 | -1) => setChosen(stepSelection(sections, selected, by)),
    item: (): PaletteItem | undefined => flatItems(sections).find((item) => item.value === selected),
  };
}

/** The page the route shows, if any. */
export function useOpenPageId(): string | null {
  return useRouterState({ select: (state) => (state.matches.at(-1)?.params as { pageId?: string } | undefined)?.pageId ?? null });
}

export type PaletteRun = (item: PaletteItem, newTab?: boolean) => void;

/**
 * Runs a picked item after `close`; "new tab" opens a page or hit in a window of its own. The caller draws
 * `dialogs` where they outlive the palette (the backup's question comes after it closed).
 */
export function usePaletteRun(close: () => void): { run: PaletteRun; dialogs: ReactNode } {
  const router = useRouter();
  const workspace = useWorkspace();
  const { workspaceId } = workspace;
  const actions = useTreeActions();
  const shell = useShell();
  const { setTheme } = useTheme();
  const pageId = useOpenPageId();
  const backupChoice = useBackupChoice();
  const { downloadBackup } = useBackupDownload(backupChoice.askBackupChoice);
  const open = (path: string) => router.history.push(path);
  const fromTemplate = async (templateId: string) => {
    const templates = pageTemplateActions({ index: workspace.indexDoc, docs: workspace.docs, userId: workspace.userId, workspaceId, user: workspace.userDoc });
    const id = await templates.newPageFromTemplate({ templateId });
    actions.openPage(id);
  };
  const runAction = (action: PaletteAction) => {
    const base = '/w/' + encodeURIComponent(workspaceId);
    switch (action.id) {
      case 'new-page':
        return void actions.newPage();
      case 'journal':
        return void actions.openJournal();
      case 'new-folder':
        return void actions.newFolder(null);
      case 'toggle-sidebar':
        return shell.toggleSidebar();
      case 'theme-light':
        return setTheme('light');
      case 'theme-dark':
        return setTheme('dark');
      case 'theme-system':
        return setTheme('system');
      case 'settings':
        return open(base + '/settings');
      case 'trash':
        return open(base + '/trash');
      case 'graph':
        return open(base + '/graph');
      case 'templates':
        return open(base + '/templates');
      case 'backup':
        return void downloadBackup();
      case 'local-graph':
        // Shown beside the open page, whose route listens for it.
        return pageId === null ? undefined : openLocalGraph();
    }
  };
  const run: PaletteRun = (item, newTab = false) => {
    if (item.kind === 'template' && item.disabled) return;
    close();
    if (item.kind === 'action') {
      // After the palette has closed, so a dialog the action opens is not closed with it.
      queueMicrotask(() => runAction(item.action));
      return;
    }
    if (item.kind === 'template') {
      // A template removed meanwhile makes nothing; the list no longer offers it.
      void fromTemplate(item.template.id).catch(() => undefined);
      return;
    }
    const blockId = item.kind === 'content' ? item.hit.blockId : null;
    if (newTab) {
      window.open(hitLink(workspaceId, item.node.id, blockId, item.node.kind), '_blank', 'noopener');
      return;
    }
    const target = hitTarget(workspaceId, item.node.id, blockId, item.node.kind);
    open(target.pathname + (target.search ? '?mode=canvas' : '') + (target.hash ? '#' + target.hash : ''));
  };
  return { run, dialogs: backupChoice.dialog };
}

/** The keys the input answers: up and down move, Enter runs (with Ctrl or Command: in a new tab). */
export function listKeys(selection: ReturnType<typeof useSelection>, run: (item: PaletteItem, newTab: boolean) => void) {
  return (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.nativeEvent.isComposing) return;
    if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      event.preventDefault();
      selection.step(event.key === 'ArrowDown' ? 1 : -1);
    } else if (event.key === 'Enter') {
      const item = selection.item();
      if (!item) return;
      event.preventDefault();
      run(item, event.ctrlKey || event.metaKey);
    }
  };
}

export const optionId = (listId: string, value: string) => listId + '-' + value.replace(/[^A-Za-z0-9_-]/g, '_');

/** What makes a text input the list's combobox: its name, its list and the option it points at. */
export function comboboxProps(listId: string, selection: ReturnType<typeof useSelection>, run: (item: PaletteItem, newTab: boolean) => void) {
  return {
    'aria-label': 'Search',
    placeholder: 'Search pages and actions',
    role: 'combobox',
    'aria-expanded': true,
    'aria-controls': listId,
    'aria-activedescendant': selection.selected === null ? undefined : optionId(listId, selection.selected),
    onKeyDown: listKeys(selection, run),
  } as const;
}

function ItemBody({ item }: { item: PaletteItem }) {
  if (item.kind === 'template') {
    return (
      <>
        <span className="min-w-0 flex-1 truncate">{item.name}</span>
        {item.disabled && <span className="text-xs opacity-60">{item.disabled}</span>}
      </>
    );
  }
  if (item.kind === 'action') {
    const keys = item.action.shortcutId ? keyText(item.action.shortcutId as ShortcutId) : null;
    return (
      <>
        <span className="min-w-0 flex-1 truncate">{item.action.name}</span>
        {keys && <kbd className="text-xs opacity-60">{keys}</kbd>}
      </>
    );
  }
  const title = paletteTitle(item.node, typeof navigator !== 'undefined' ? navigator.language : undefined);
  return (
    <>
      <span className="shrink-0 opacity-70">
        <NodeIcon node={item.node} />
      </span>
      <span className="min-w-0 flex-1">
        <span className="block truncate">{title}</span>
        {item.kind === 'row-key' && <kbd className="float-right text-xs opacity-60">{item.key.key}</kbd>}
        {item.kind === 'content' && (
          <span className="block truncate text-xs opacity-70" data-snippet>
            {highlightSegments(item.hit.snippet, item.hit.ranges).map((segment, index) =>
              segment.match ? (
                <mark key={index} className="bg-yellow-200 text-inherit dark:bg-yellow-700">
                  {segment.text}
                </mark>
              ) : (
                <span key={index}>{segment.text}</span>
              ),
            )}
          </span>
        )}
        {item.path !== '' && <span className="block truncate text-xs opacity-50">{item.path}</span>}
      </span>
    </>
  );
}

export function PaletteList({
  id,
  sections,
  pending,
  query,
  selected,
  onSelect,
  onRun,
}: {
  id: string;
  sections: PaletteSection[];
  pending: boolean;
  query: string;
  selected: string | null;
  onSelect: (value: string) => void;
  onRun: (item: PaletteItem, newTab: boolean) => void;
}) {
  // The selected option scrolls into view as the arrow keys move it.
  useEffect(() => {
    if (selected === null) return;
    document.getElementById(optionId(id, selected))?.scrollIntoView?.({ block: 'nearest' });
  }, [id, selected]);
  const q = query.trim();
  if (sections.length === 0) {
    if (pending) return <div id={id} role="listbox" aria-label="Results" aria-busy="true" className="min-h-12" />;
    return (
      <p id={id} className="px-3 py-6 text-center text-sm opacity-70">
        {q === '' ? 'Nothing here yet' : 'No results for “' + q + '”'}
      </p>
    );
  }
  return (
    <div id={id} role="listbox" aria-label="Results" aria-busy={pending || undefined} className="overflow-y-auto">
      {sections.map((section) => (
        <div key={section.id} role="group" aria-labelledby={id + '-' + section.id}>
          <div id={id + '-' + section.id} className="px-3 pb-1 pt-2 text-xs font-medium uppercase tracking-wide opacity-60">
            {section.heading}
          </div>
          {section.items.map((item) => (
            <div
              key={item.value}
              id={optionId(id, item.value)}
              role="option"
              aria-selected={item.value === selected}
              aria-disabled={(item.kind === 'template' && !!item.disabled) || undefined}
              data-value={item.value}
              onPointerMove={() => item.value !== selected && onSelect(item.value)}
              // The input keeps the focus.
              onMouseDown={(event) => event.preventDefault()}
              onClick={(event) => onRun(item, event.ctrlKey || event.metaKey)}
              className={`flex cursor-pointer items-center gap-2 rounded-md px-3 py-1.5 text-sm ${item.value === selected ? 'bg-black/10 dark:bg-white/10' : ''}`}
            >
              <ItemBody item={item} />
            </div>
          ))}
        </div>
      ))}
    </div>
  );
}
