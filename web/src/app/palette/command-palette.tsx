// The command palette: a dialog over any workspace screen, opened and closed with Mod+K, that finds pages and
// blocks and runs the application's actions.
import { useEffect, useId, useState } from 'react';
import { useValue } from '../../navigation/shell-state/value-store';
import { Dialog, DialogContent } from '../../ui/dialog';
import { isApplePlatform } from '../../navigation/shortcuts/chord';
import { onPaletteKey } from '../../navigation/shortcuts/dispatch';
import { currentBindings, keyRecording } from '../../navigation/shortcuts/shortcut-store';
import { storeDialogOpen } from '../shell/store-dialog-open';
import { paletteOpen, setPaletteOpen, togglePalette } from './palette-open';
import { comboboxProps, PaletteList, usePaletteRun, useSelection, type PaletteRun } from './palette-list';
import { usePaletteResults } from './use-palette-results';

const apple = () => typeof navigator !== 'undefined' && isApplePlatform(navigator.platform);

/** The palette's chord anywhere in the window toggles it, heard before the editor or any field sees the key. */
export function usePaletteKey(): void {
  useEffect(() => {
    const host = { apple: apple(), bindings: () => currentBindings(), quiet: () => keyRecording.get() || storeDialogOpen.get(), togglePalette };
    const onKey = (event: KeyboardEvent) => onPaletteKey(event, host);
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, []);
}

function Hint({ keys, label }: { keys: string[]; label: string }) {
  return (
    <span className="flex items-center gap-1">
      {keys.map((key) => (
        <kbd key={key} className="rounded border border-black/15 px-1 font-sans dark:border-white/20">
          {key}
        </kbd>
      ))}
      {label}
    </span>
  );
}

function PaletteBody({ run }: { run: PaletteRun }) {
  const [query, setQuery] = useState('');
  const { sections, pending } = usePaletteResults(query);
  const selection = useSelection(sections);
  const listId = useId();
  return (
    <>
      <input
        autoFocus
        {...comboboxProps(listId, selection, run)}
        value={query}
        onChange={(event) => setQuery(event.target.value)}
        className="mt-1 w-full border-b border-black/10 bg-transparent px-3 py-2.5 text-base outline-none dark:border-white/10"
      />
      <div className="max-h-[min(60vh,420px)] overflow-y-auto p-1.5">
        <PaletteList id={listId} sections={sections} pending={pending} query={query} selected={selection.selected} onSelect={selection.select} onRun={run} />
      </div>
      <div data-palette-footer className="hidden gap-4 border-t border-black/10 px-3 py-2 text-xs opacity-70 dark:border-white/10 md:flex [@media(pointer:coarse)]:!hidden">
        <Hint keys={['↑', '↓']} label="Navigate" />
        <Hint keys={['↵']} label="Open" />
        <Hint keys={[apple() ? '⌘' : 'Ctrl', '↵']} label="New tab" />
        <Hint keys={['Esc']} label="Close" />
      </div>
    </>
  );
}

export function CommandPalette() {
  const open = useValue(paletteOpen);
  const { run, dialogs } = usePaletteRun(() => setPaletteOpen(false));
  usePaletteKey();
  // Leaving the workspace closes it.
  useEffect(() => () => setPaletteOpen(false), []);
  return (
    <>
    {dialogs}
    <Dialog open={open} onOpenChange={(next) => setPaletteOpen(next)}>
      <DialogContent placement="top" size="md" title="Search" titleHidden description="Search pages and run actions." descriptionHidden className="!p-0 overflow-hidden">
        {/* Drawn only while open, so every opening starts from an empty query. */}
        {open && <PaletteBody run={run} />}
      </DialogContent>
    </Dialog>
    </>
  );
}
