// The page header: cover, icon, one-line title and, on journal pages, the previous and next day. Every change
// is one undo step of the index document.

import { useEffect, useRef, useState, type KeyboardEvent, type ReactNode } from 'react';
import type * as Y from 'yjs';
import { renameNode, setNodeCover, setNodeIcon } from '../../documents/tree-changes';
import { JOURNAL_ID_PREFIX } from '../../model/journal-date';
import type { NodeCover, NodeRecord } from '../../model/node-record';
import { IconView } from '../../ui/icon-view';
import { showNotice } from '../../ui/notice';
import { Popover, PopoverContent, PopoverTrigger } from '../../ui/popover';
import { CoverPicker, type CoverPickerProps } from './cover-picker';
import { CoverView, coverShows, type CoverFiles, type CoverLoader } from './cover-view';
import { IconPicker } from './icon-picker';
import './page-header.css';

export const TITLE_PLACEHOLDER = 'Untitled';
/** A page this young with an empty title takes the focus when it opens. */
export const NEW_PAGE_MS = 5000;

export interface PageHeaderHost {
  /** The index document's undo manager: each change is made a step of its own. */
  undo?: { stopCapturing(): void };
  loadCover?: CoverLoader;
  /** The upload state of a stored cover, for its badge. */
  coverFiles?: CoverFiles;
  uploadCover?: CoverPickerProps['upload'];
  /** Stores an uploaded icon (prepared at 256 pixels); its blob reference. */
  uploadIcon?: (file: File) => Promise<string>;
  recentIcons?: () => string[];
  recordIcon?: (icon: string) => void;
  openJournal?: (date: string) => void;
  /** Moves the caret into the page's body. */
  focusBody?: () => void;
  now?: () => number;
}

export interface PageHeaderProps {
  index: Y.Doc;
  node: Pick<NodeRecord, 'id' | 'title' | 'icon' | 'cover' | 'createdAt'>;
  editable: boolean;
  host?: PageHeaderHost;
  /** Drawn beside the title: the page's menu. */
  titleActions?: ReactNode;
}

const JOURNAL_PAGE = new RegExp(`^${JOURNAL_ID_PREFIX}(\\d{4}-\\d{2}-\\d{2})-00000$`);

function shiftDay(day: string, by: number): string {
  const date = new Date(day + 'T00:00:00Z');
  date.setUTCDate(date.getUTCDate() + by);
  return date.toISOString().slice(0, 10);
}

/** The one-line title: typed line breaks become spaces; Enter or ArrowDown moves into the body. */
function TitleField({ title, editable, autoFocus, onRename, onLeave }: { title: string; editable: boolean; autoFocus: boolean; onRename(title: string): void; onLeave?: () => void }) {
  const ref = useRef<HTMLHeadingElement | null>(null);
  const focused = useRef(false);
  useEffect(() => {
    const element = ref.current;
    if (element && !focused.current && element.textContent !== title) element.textContent = title;
  }, [title]);
  // Only on opening: a new page's title takes the focus once.
  const firstFocus = useRef(autoFocus && editable);
  useEffect(() => {
    if (firstFocus.current) ref.current?.focus();
    firstFocus.current = false;
  }, []);
  const commit = () => {
    const element = ref.current;
    if (!element) return;
    const text = (element.textContent ?? '').replace(/[\r\n]+/g, ' ');
    if (text !== element.textContent) element.textContent = text;
    if (text.trim() !== title.trim()) onRename(text);
  };
  const onKeyDown = (event: KeyboardEvent<HTMLHeadingElement>) => {
    if (event.shiftKey || event.ctrlKey || event.metaKey || event.altKey) return;
    if (event.key === 'Enter' || event.key === 'ArrowDown') {
      event.preventDefault();
      commit();
      onLeave?.();
    }
  };
  return (
    <h1
      ref={ref}
      data-page-title=""
      data-placeholder={TITLE_PLACEHOLDER}
      role={editable ? 'textbox' : undefined}
      aria-label="Page title"
      contentEditable={editable ? 'plaintext-only' : undefined}
      suppressContentEditableWarning
      className="page-title min-w-0 flex-1 text-3xl font-bold outline-none"
      onFocus={() => (focused.current = true)}
      onBlur={() => {
        focused.current = false;
        commit();
      }}
      onInput={() => {
        const element = ref.current;
        // A pasted or dropped line break never stays in the title.
        if (element && /[\r\n]/.test(element.textContent ?? '')) commit();
      }}
      onKeyDown={onKeyDown}
    >
      {title}
    </h1>
  );
}

/** A header button opening one of the pickers. */
function PickerButton({ open, onOpenChange, picker, label, className, children }: { open: boolean; onOpenChange(open: boolean): void; picker: ReactNode; label?: string; className: string; children: ReactNode }) {
  return (
    <Popover open={open} onOpenChange={onOpenChange}>
      <PopoverTrigger asChild>
        <button type="button" aria-label={label} title={label} className={className}>
          {children}
        </button>
      </PopoverTrigger>
      <PopoverContent>{picker}</PopoverContent>
    </Popover>
  );
}

const COVER_BUTTON = 'rounded bg-white/90 px-2 py-1 text-neutral-800';
const ADD_BUTTON = 'rounded px-2 py-0.5 hover:bg-black/5';

export function PageHeader({ index, node, editable, host, titleActions }: PageHeaderProps) {
  const [coverOpen, setCoverOpen] = useState(false);
  const [iconOpen, setIconOpen] = useState(false);
  const [repositioning, setRepositioning] = useState<number | null>(null);
  const step = (change: () => void) => {
    host?.undo?.stopCapturing();
    change();
    host?.undo?.stopCapturing();
  };
  const setCover = (cover: NodeCover | null) => step(() => setNodeCover(index, node.id, cover));
  const setIcon = (icon: string | null) => step(() => setNodeIcon(index, node.id, icon));
  const removeCover = () => {
    const previous = node.cover;
    setCover(null);
    // Undo puts the same cover back as a step of its own, whatever changed meanwhile.
    showNotice('Cover removed', previous ? () => setCover(previous) : undefined);
  };
  const pickIcon = (icon: string) => {
    host?.recordIcon?.(icon);
    setIcon(icon);
    setIconOpen(false);
  };
  const cover = coverShows(node.cover) ? node.cover : undefined;
  const journal = JOURNAL_PAGE.exec(node.id)?.[1];
  const now = host?.now?.() ?? Date.now();
  const isNew = node.title.trim() === '' && now - node.createdAt < NEW_PAGE_MS;
  const iconPicker = (
    <IconPicker recent={host?.recentIcons?.() ?? []} onPick={pickIcon} onRemove={node.icon ? () => (setIcon(null), setIconOpen(false)) : undefined} onUpload={host?.uploadIcon} />
  );
  const coverPicker = (
    <CoverPicker
      upload={host?.uploadCover}
      onPick={(next) => {
        setCover(next);
        setCoverOpen(false);
      }}
    />
  );
  return (
    <header data-page-header="" className="group/header mb-4">
      {cover && (
        <div className="relative -mx-6 mb-2">
          <CoverView cover={cover} load={host?.loadCover} files={host?.coverFiles} editable={editable} positionY={repositioning ?? undefined} onDragPosition={repositioning !== null ? setRepositioning : undefined} />
          {editable && (
            <div className="absolute bottom-2 right-2 flex gap-1 text-xs">
              {repositioning !== null ? (
                <>
                  <button type="button" className={COVER_BUTTON} onClick={() => (setCover({ ...cover, positionY: repositioning }), setRepositioning(null))}>
                    Save position
                  </button>
                  <button type="button" className={COVER_BUTTON} onClick={() => setRepositioning(null)}>
                    Cancel
                  </button>
                </>
              ) : (
                <>
                  <PickerButton open={coverOpen} onOpenChange={setCoverOpen} picker={coverPicker} className={COVER_BUTTON}>
                    Change cover
                  </PickerButton>
                  <button type="button" className={COVER_BUTTON} onClick={() => setRepositioning(cover.positionY)}>
                    Reposition
                  </button>
                  <button type="button" className={COVER_BUTTON} onClick={removeCover}>
                    Remove cover
                  </button>
                </>
              )}
            </div>
          )}
        </div>
      )}
      {(node.icon || editable) && (
        <div className="mb-1 flex items-end gap-2">
          {node.icon &&
            (editable ? (
              <PickerButton open={iconOpen} onOpenChange={setIconOpen} picker={iconPicker} label="Change icon" className="rounded p-1 hover:bg-black/5 dark:hover:bg-white/10">
                <IconView value={node.icon} size={56} />
              </PickerButton>
            ) : (
              <span data-page-icon="" className="p-1">
                <IconView value={node.icon} size={56} />
              </span>
            ))}
          {editable && (
            <div className="flex gap-1 text-sm opacity-0 transition-opacity focus-within:opacity-100 group-hover/header:opacity-60">
              {!node.icon && (
                <PickerButton open={iconOpen} onOpenChange={setIconOpen} picker={iconPicker} className={ADD_BUTTON}>
                  Add icon
                </PickerButton>
              )}
              {!cover && (
                <PickerButton open={coverOpen} onOpenChange={setCoverOpen} picker={coverPicker} className={ADD_BUTTON}>
                  Add cover
                </PickerButton>
              )}
            </div>
          )}
        </div>
      )}
      <div className="flex items-start gap-2">
        <TitleField title={node.title} editable={editable} autoFocus={isNew} onRename={(title) => step(() => renameNode(index, node.id, title))} onLeave={host?.focusBody} />
        {titleActions}
      </div>
      {journal && host?.openJournal && (
        <nav aria-label="Journal days" className="mt-1 flex gap-3 text-sm opacity-70">
          <button type="button" onClick={() => host.openJournal?.(shiftDay(journal, -1))}>
            ← Previous day
          </button>
          <button type="button" onClick={() => host.openJournal?.(shiftDay(journal, 1))}>
            Next day →
          </button>
        </nav>
      )}
    </header>
  );
}
