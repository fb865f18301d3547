// The icon picker of pages and callouts: emoji from the bundled data set, the icon set's icons, an uploaded
// picture, and the person's recent icons first. Picking records nothing itself: the caller stores and records.

import { useEffect, useMemo, useState } from 'react';
import { loadEmojiData, type EmojiEntry } from '../menus/emoji-search';
import { loadIconSet } from '../../ui/icon-set';
import { IconView } from '../../ui/icon-view';
import { lucideIcon } from '../../model/icon-value';
import { Tabs, TabsContent, TabsList, TabsTrigger } from '../../ui/tabs';
import { TextInput } from '../../ui/text-input';

const SHOWN = 240;
export const ICON_UPLOAD_FAILED = 'Could not save that image. Try again.';

export interface IconPickerProps {
  recent: string[];
  onPick(value: string): void;
  /** Offered when the icon can be removed. */
  onRemove?: () => void;
  /** Stores an uploaded picture; its blob reference. Absent where pictures cannot be stored. */
  onUpload?: (file: File) => Promise<string>;
}

function matches(query: string, words: string[]): boolean {
  return words.some((word) => word.toLowerCase().includes(query));
}

export function IconPicker({ recent, onPick, onRemove, onUpload }: IconPickerProps) {
  const [query, setQuery] = useState('');
  const [emoji, setEmoji] = useState<EmojiEntry[] | null>(null);
  const [names, setNames] = useState<string[]>([]);
  const [uploading, setUploading] = useState(false);
  const [error, setError] = useState('');
  useEffect(() => {
    let live = true;
    void loadEmojiData().then((data) => live && setEmoji(data));
    void loadIconSet().then((set) => live && setNames([...set.keys()]));
    return () => void (live = false);
  }, []);
  const needle = query.trim().toLowerCase();
  const shownEmoji = useMemo(
    () => (emoji ?? []).filter((entry) => needle === '' || matches(needle, [entry.label, ...(entry.tags ?? [])])).slice(0, SHOWN),
    [emoji, needle],
  );
  const shownIcons = useMemo(() => names.filter((name) => needle === '' || name.includes(needle)).slice(0, SHOWN), [names, needle]);
  const upload = async (file: File) => {
    if (!onUpload) return;
    setUploading(true);
    setError('');
    try {
      onPick(await onUpload(file));
    } catch (failure) {
      setError(failure instanceof Error && failure.message ? failure.message : ICON_UPLOAD_FAILED);
    } finally {
      setUploading(false);
    }
  };
  const cell = 'flex h-8 w-8 items-center justify-center rounded hover:bg-black/10 dark:hover:bg-white/10';
  return (
    <div className="icon-picker flex w-80 flex-col gap-2" data-icon-picker="">
      <div className="flex gap-2">
        <TextInput label="Search icons" placeholder="Search…" value={query} onChange={(event) => setQuery(event.target.value)} className="flex-1" autoFocus />
        {onRemove && (
          <button type="button" className="rounded px-2 text-sm opacity-70 hover:opacity-100" onClick={onRemove}>
            Remove
          </button>
        )}
      </div>
      {recent.length > 0 && needle === '' && (
        <div role="group" aria-label="Recent" className="flex flex-wrap gap-0.5">
          {recent.map((value) => (
            <button key={value} type="button" className={cell} aria-label={value} onClick={() => onPick(value)}>
              <IconView value={value} size={20} />
            </button>
          ))}
        </div>
      )}
      <Tabs defaultValue="emoji">
        <TabsList>
          <TabsTrigger value="emoji">Emoji</TabsTrigger>
          <TabsTrigger value="icons">Icons</TabsTrigger>
          {onUpload && <TabsTrigger value="upload">Upload</TabsTrigger>}
        </TabsList>
        <TabsContent value="emoji">
          <div className="grid max-h-64 grid-cols-8 gap-0.5 overflow-y-auto">
            {shownEmoji.map((entry) => (
              <button key={entry.unicode} type="button" className={cell + ' text-xl'} aria-label={entry.label} title={entry.label} onClick={() => onPick(entry.unicode)}>
                {entry.unicode}
              </button>
            ))}
          </div>
        </TabsContent>
        <TabsContent value="icons">
          <div className="grid max-h-64 grid-cols-8 gap-0.5 overflow-y-auto">
            {shownIcons.map((name) => (
              <button key={name} type="button" className={cell} aria-label={name} title={name} onClick={() => onPick(lucideIcon(name))}>
                <IconView value={lucideIcon(name)} size={20} />
              </button>
            ))}
          </div>
        </TabsContent>
        {onUpload && (
          <TabsContent value="upload">
            <label className="flex cursor-pointer flex-col items-center gap-1 rounded border border-dashed border-black/20 p-4 text-sm">
              {uploading ? 'Saving…' : 'Choose an image'}
              <input
                type="file"
                accept="image/*"
                aria-label="Upload an icon"
                className="sr-only"
                disabled={uploading}
                onChange={(event) => {
                  const file = event.target.files?.[0];
                  event.target.value = '';
                  if (file) void upload(file);
                }}
              />
            </label>
            {error && <p role="alert" className="mt-2 text-sm text-red-600">{error}</p>}
          </TabsContent>
        )}
      </Tabs>
    </div>
  );
}
