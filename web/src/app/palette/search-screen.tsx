// The search screen: the palette's sections on a route of their own, for where a dialog is awkward. The query
// lives in the address ("q"), each edit replacing the history entry, so back and forward restore a search.
import { useEffect, useId, useRef, useState } from 'react';
import { useNavigate, useSearch } from '@tanstack/react-router';
import { ScreenLayout } from '../shell/screen-layout';
import { comboboxProps, PaletteList, usePaletteRun, useSelection } from './palette-list';
import { usePaletteResults } from './use-palette-results';

export function SearchScreen() {
  const { q } = useSearch({ strict: false }) as { q?: string };
  const fromAddress = typeof q === 'string' ? q : '';
  const navigate = useNavigate();
  const [query, setQuery] = useState(fromAddress);
  const input = useRef<HTMLInputElement | null>(null);
  // A query changed from outside (back and forward) replaces the text; our own edits arrive equal.
  useEffect(() => setQuery((text) => (text === fromAddress ? text : fromAddress)), [fromAddress]);
  // Only when the screen opens, not each time the query is emptied.
  const focusAtOpen = useRef(fromAddress === '');
  useEffect(() => {
    if (focusAtOpen.current) input.current?.focus();
  }, []);
  const { sections, pending } = usePaletteResults(query);
  const selection = useSelection(sections);
  const { run, dialogs } = usePaletteRun(() => {});
  const listId = useId();
  const edit = (text: string) => {
    setQuery(text);
    void navigate({ to: '.', search: text === '' ? {} : { q: text }, replace: true });
  };
  return (
    <ScreenLayout
      title="Search"
      toolbar={
        <input
          ref={input}
          type="search"
          {...comboboxProps(listId, selection, run)}
          value={query}
          onChange={(event) => edit(event.target.value)}
            className="w-full rounded-md border border-black/15 bg-transparent px-3 py-2 text-sm outline-none focus-visible:ring-2 focus-visible:ring-blue-500 dark:border-white/20"
        />
      }
    >
      {dialogs}
      <div data-screen="search">
        <PaletteList id={listId} sections={sections} pending={pending} query={query} selected={selection.selected} onSelect={selection.select} onRun={run} />
      </div>
    </ScreenLayout>
  );
}
