// "Custom…" of a folder's colour: a colour picker beside a hex field, both showing the same colour.
import { useState } from 'react';
import { Button } from '../../ui/button';
import { Dialog, DialogContent } from '../../ui/dialog';
import { TextInput } from '../../ui/text-input';

/** The colour a hex field names, as icons store it; null while it names none. */
export function hexColor(text: string): string | null {
  const match = /^#?([0-9a-f]{6}|[0-9a-f]{3})$/i.exec(text.trim());
  if (!match) return null;
  const digits = match[1].length === 3 ? [...match[1]].map((digit) => digit + digit).join('') : match[1];
  return '#' + digits.toLowerCase();
}

export function CustomColorDialog({ initial, onPick, onClose }: { initial?: string; onPick(color: string): void; onClose(): void }) {
  const [text, setText] = useState(initial ?? '#337ea9');
  const color = hexColor(text);
  return (
    <Dialog open onOpenChange={(open) => !open && onClose()}>
      <DialogContent title="Custom color" description="Pick a color or type a hex value.">
        <form
          className="mt-4 flex flex-col gap-3"
          onSubmit={(event) => {
            event.preventDefault();
            if (!color) return;
            onPick(color);
            onClose();
          }}
        >
          <div className="flex items-center gap-2">
            <input type="color" aria-label="Color" value={color ?? '#000000'} onChange={(event) => setText(event.target.value)} className="h-8 w-10 cursor-pointer rounded border border-black/15" />
            <TextInput label="Hex value" value={text} onChange={(event) => setText(event.target.value)} aria-invalid={color === null} className="flex-1 font-mono" />
          </div>
          <div className="flex justify-end gap-2">
            <Button variant="ghost" onClick={onClose}>
              Cancel
            </Button>
            <Button type="submit" disabled={color === null}>
              Apply
            </Button>
          </div>
        </form>
      </DialogContent>
    </Dialog>
  );
}
