// The shell of a frame block in page mode: a tool bar in its top-right corner (open, copy link, caption, more)
// and the caption field under the drawing.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { ExternalLink, Link, MoreHorizontal, Type } from 'lucide-react';
import type { CanvasFrameProps } from '../editor/core/editor-context';
import { DropdownMenu } from '../ui/dropdown-menu';
import type { MenuEntry } from '../ui/menu-entries';
import { showNotice } from '../ui/notice';

export const LINK_COPIED = 'Link copied';
export const LINK_NOT_COPIED = 'Could not copy the link';

export interface FrameShellActions {
  openInCanvas(): void;
  /** Only for an existing frame of the host page. */
  openInPeek?(): void;
  /** Not in the desktop host. */
  openInNewTab?(): void;
  /** The frame link, with its base. */
  link: string;
  onCopyBlockLink?(blockId: string): void;
}

/** Writes the link as plain text beside the block's HTML where the clipboard takes both, else the link alone. */
export async function copyFrameLink(link: string, html: string): Promise<void> {
  try {
    if (html && typeof ClipboardItem === 'function' && navigator.clipboard?.write) {
      try {
        await navigator.clipboard.write([
          new ClipboardItem({ 'text/plain': new Blob([link], { type: 'text/plain' }), 'text/html': new Blob([html], { type: 'text/html' }) }),
        ]);
        showNotice(LINK_COPIED);
        return;
      } catch {
        // Falls back to the plain link below.
      }
    }
    await navigator.clipboard.writeText(link);
    showNotice(LINK_COPIED);
  } catch {
    showNotice(LINK_NOT_COPIED);
  }
}

const BAR_BUTTON = 'flex h-7 items-center gap-1 rounded px-1.5 text-xs hover:bg-black/5 dark:hover:bg-white/10';

/** A menu trigger of the bar: an icon with its text, or an icon named by `label`. */
const barButton = (icon: ReactNode, text: string | null, label?: string) => (
  <button type="button" aria-label={label} className={BAR_BUTTON}>
    {icon}
    {text}
  </button>
);

export function FrameShell({ block, actions, openDisabled = false, children }: { block: CanvasFrameProps; actions: FrameShellActions; openDisabled?: boolean; children: ReactNode }) {
  const [menuOpen, setMenuOpen] = useState<'open' | 'more' | null>(null);
  const [captionShown, setCaptionShown] = useState(false);
  const menu = (name: 'open' | 'more') => (open: boolean) => setMenuOpen(open ? name : (current) => (current === name ? null : current));
  const openEntries: MenuEntry[] = [
    { label: 'Open in canvas', onSelect: actions.openInCanvas, disabled: openDisabled },
    ...(actions.openInPeek ? [{ label: 'Open in center peek', onSelect: actions.openInPeek, disabled: openDisabled }] : []),
    ...(actions.openInNewTab ? [{ label: 'Open in new tab', onSelect: actions.openInNewTab, disabled: openDisabled }] : []),
  ];
  const moreEntries: MenuEntry[] = [
    ...(actions.onCopyBlockLink && block.blockId ? [{ label: 'Copy link to block', onSelect: () => actions.onCopyBlockLink?.(block.blockId) }] : []),
    ...(block.editable ? [{ label: 'Delete', destructive: true, onSelect: () => block.remove() }] : []),
  ];
  return (
    <div className="group/frame relative" data-frame-shell="">
      {children}
      <div
        role="toolbar"
        aria-label="Frame"
        data-shown={menuOpen ? '' : undefined}
        className="absolute right-2 top-2 flex items-center gap-0.5 rounded-md border border-black/10 bg-white/95 p-0.5 opacity-0 shadow-sm transition-opacity focus-within:opacity-100 group-hover/frame:opacity-100 data-[shown]:opacity-100 [.ProseMirror-selectednode_&]:opacity-100 [@media(hover:none)]:opacity-100 dark:border-white/10 dark:bg-neutral-900/95"
      >
        <DropdownMenu align="end" open={menuOpen === 'open'} onOpenChange={menu('open')} entries={openEntries} trigger={barButton(<ExternalLink size={14} aria-hidden="true" />, 'Open')} />
        <button type="button" className={BAR_BUTTON} onClick={() => void copyFrameLink(actions.link, block.clipboardHtml())}>
          <Link size={14} aria-hidden="true" />
          Copy link
        </button>
        {block.editable && (
          <button type="button" className={BAR_BUTTON} onClick={() => setCaptionShown(true)}>
            <Type size={14} aria-hidden="true" />
            Caption
          </button>
        )}
        {moreEntries.length > 0 && (
          <DropdownMenu align="end" open={menuOpen === 'more'} onOpenChange={menu('more')} entries={moreEntries} trigger={barButton(<MoreHorizontal size={14} aria-hidden="true" />, null, 'More')} />
        )}
      </div>
      {(block.caption !== '' || (captionShown && block.editable)) && (
        <FrameCaption block={block} focusNow={captionShown} onDone={() => setCaptionShown(false)} />
      )}
    </div>
  );
}

function FrameCaption({ block, focusNow, onDone }: { block: CanvasFrameProps; focusNow: boolean; onDone(): void }) {
  const [draft, setDraft] = useState(block.caption);
  const field = useRef<HTMLInputElement>(null);
  const restoring = useRef(false);
  useEffect(() => setDraft(block.caption), [block.caption]);
  useEffect(() => {
    if (focusNow) field.current?.focus();
  }, [focusNow]);
  const leave = () => {
    const text = restoring.current ? block.caption : draft.trim();
    restoring.current = false;
    if (text !== block.caption) block.setCaption(text);
    setDraft(text);
    onDone();
  };
  return (
    <input
      ref={field}
      aria-label="Frame caption"
      placeholder={block.editable ? 'Add a caption' : undefined}
      readOnly={!block.editable}
      value={draft}
      onChange={(event) => setDraft(event.target.value)}
      onBlur={leave}
      onKeyDown={(event) => {
        if (event.key === 'Enter') {
          event.preventDefault();
          event.currentTarget.blur();
        } else if (event.key === 'Escape') {
          event.preventDefault();
          restoring.current = true;
          setDraft(block.caption);
          event.currentTarget.blur();
        }
      }}
      className="mt-1 w-full bg-transparent text-center text-sm opacity-70 outline-none placeholder:opacity-60"
    />
  );
}
