// "Change cover": the gallery, an uploaded picture (dropped, pasted or chosen) and a link to an https picture.
// Every new cover starts centred.

import { useState, type ClipboardEvent, type DragEvent } from 'react';
import { GALLERY_COVERS, isHttpsImageAddress } from '../../model/cover';
import type { NodeCover } from '../../model/node-record';
import { Button } from '../../ui/button';
import { Tabs, TabsContent, TabsList, TabsTrigger } from '../../ui/tabs';
import { TextInput } from '../../ui/text-input';

export const COVER_SAVE_FAILED = 'Could not save that image. Try again.';
export const COVER_LINK_INVALID = 'Enter an image link that starts with https://';

export type CoverUploadStage = 'preparing' | 'saving';

export interface CoverPickerProps {
  onPick(cover: NodeCover): void;
  /** Prepares and stores a picture, telling its stages; its blob reference. Absent where pictures cannot be stored. */
  upload?: (file: File, stage: (stage: CoverUploadStage) => void) => Promise<string>;
}

const pictureOf = (list: DataTransfer | null): File | undefined => [...(list?.files ?? [])].find((file) => file.type.startsWith('image/')) ?? list?.files?.[0];

export function CoverPicker({ onPick, upload }: CoverPickerProps) {
  const [stage, setStage] = useState<CoverUploadStage | null>(null);
  const [error, setError] = useState('');
  const [link, setLink] = useState('');
  const [linkError, setLinkError] = useState('');
  const pick = (kind: NodeCover['kind'], value: string) => onPick({ kind, value, positionY: 50 });
  const take = async (file: File | undefined) => {
    if (!file || !upload || stage) return;
    setError('');
    setStage('preparing');
    try {
      const src = await upload(file, setStage);
      pick('blob', src);
    } catch (failure) {
      setError(failure instanceof Error && failure.message ? failure.message : COVER_SAVE_FAILED);
    } finally {
      setStage(null);
    }
  };
  const saveLink = () => {
    const address = link.trim();
    if (!isHttpsImageAddress(address)) return setLinkError(COVER_LINK_INVALID);
    pick('url', address);
  };
  return (
    <div className="w-96" data-cover-picker="">
      <Tabs defaultValue="gallery">
        <TabsList>
          <TabsTrigger value="gallery">Gallery</TabsTrigger>
          {upload && <TabsTrigger value="upload">Upload</TabsTrigger>}
          <TabsTrigger value="link">Link</TabsTrigger>
        </TabsList>
        <TabsContent value="gallery">
          <div className="grid grid-cols-4 gap-2">
            {GALLERY_COVERS.map((cover) => (
              <button key={cover.id} type="button" aria-label={cover.label} title={cover.label} className="h-12 rounded border border-black/10" style={{ background: cover.background }} onClick={() => pick('gallery', cover.id)} />
            ))}
          </div>
        </TabsContent>
        {upload && (
          <TabsContent value="upload">
            <div
              tabIndex={0}
              className="flex flex-col items-center gap-2 rounded border border-dashed border-black/25 p-4 text-sm outline-none focus-visible:ring-2 focus-visible:ring-blue-500"
              onDragOver={(event: DragEvent) => event.preventDefault()}
              onDrop={(event: DragEvent) => {
                event.preventDefault();
                void take(pictureOf(event.dataTransfer));
              }}
              onPaste={(event: ClipboardEvent) => {
                const file = pictureOf(event.clipboardData);
                if (!file) return;
                event.preventDefault();
                void take(file);
              }}
            >
              <span>{stage === 'preparing' ? 'Preparing image' : stage === 'saving' ? 'Saving' : 'Drop an image here, or paste one'}</span>
              <label className="cursor-pointer rounded border border-black/15 px-3 py-1">
                Choose an image
                <input
                  type="file"
                  accept="image/*"
                  aria-label="Choose an image"
                  className="sr-only"
                  disabled={stage !== null}
                  onChange={(event) => {
                    const file = event.target.files?.[0];
                    event.target.value = '';
                    void take(file);
                  }}
                />
              </label>
            </div>
            {error && <p role="alert" className="mt-2 text-sm text-red-600">{error}</p>}
          </TabsContent>
        )}
        <TabsContent value="link">
          <form
            className="flex flex-col gap-2"
            onSubmit={(event) => {
              event.preventDefault();
              saveLink();
            }}
          >
            <TextInput label="Image link" placeholder="https://…" value={link} onChange={(event) => (setLink(event.target.value), setLinkError(''))} />
            <p className="text-xs opacity-70">The image loads straight from that address.</p>
            {linkError && <p role="alert" className="text-sm text-red-600">{linkError}</p>}
            <Button type="submit" size="sm">
              Save
            </Button>
          </form>
        </TabsContent>
      </Tabs>
    </div>
  );
}
