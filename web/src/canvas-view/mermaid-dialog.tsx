// The board's "Insert Mermaid diagram" dialog: a code box with the editor's own diagram preview under it (drawn
// at once, then 150 ms after each change, checked before it is shown), Cancel and Insert.
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { drawDiagram, nextDiagramId, RENDER_DELAY_MS, type DiagramState } from '../editor/blocks/diagram-pane';
import { Button } from '../ui/button';
import { Dialog, DialogContent } from '../ui/dialog';
import { storedMermaidText, storeMermaidText } from './mermaid-insert';

export const MERMAID_DIALOG_TITLE = 'Insert Mermaid diagram';
export const MERMAID_DIALOG_TEXT = 'The diagram becomes shapes and connectors you can edit. It does not stay linked to this text.';

export interface MermaidDialogProps {
  /** Inserts the text; a message when it failed, null once it is on the board. */
  onInsert(text: string): Promise<string | null>;
  onClose(): void;
}

export function MermaidDialog({ onInsert, onClose }: MermaidDialogProps) {
  const [text, setText] = useState(storedMermaidText);
  const [message, setMessage] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [preview, setPreview] = useState<HTMLDivElement | null>(null);
  const [state, setState] = useState<DiagramState>('pending');
  const drawn = useRef(false);
  const id = useRef(nextDiagramId());

  useEffect(() => {
    if (!preview) return;
    let current = true;
    const draw = () => void drawDiagram(preview, id.current, text, () => current).then((shown) => current && shown && setState(shown));
    // The first picture comes at once; later ones when the typing rests.
    if (!drawn.current) {
      drawn.current = true;
      draw();
      return () => void (current = false);
    }
    const timer = setTimeout(draw, RENDER_DELAY_MS);
    return () => {
      current = false;
      clearTimeout(timer);
    };
  }, [preview, text]);

  const insert = async () => {
    if (busy) return;
    storeMermaidText(text);
    setBusy(true);
    setMessage(null);
    const failure = await onInsert(text).catch((error: unknown) => (error instanceof Error ? error.message : String(error)));
    setBusy(false);
    if (failure === null) onClose();
    else setMessage(failure);
  };
  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key !== 'Enter' || !(event.ctrlKey || event.metaKey) || event.nativeEvent.isComposing) return;
    event.preventDefault();
    void insert();
  };

  return (
    <Dialog open onOpenChange={(open) => !open && onClose()}>
      <DialogContent title={MERMAID_DIALOG_TITLE} description={MERMAID_DIALOG_TEXT} size="full" className="!h-auto max-h-[92vh] sm:!w-[min(94vw,960px)]">
        <div className="mt-4 grid min-h-0 flex-1 gap-3 sm:grid-cols-2">
          <textarea
            aria-label="Mermaid code"
            spellCheck={false}
            autoFocus
            value={text}
            onChange={(event) => setText(event.target.value)}
            onKeyDown={onKeyDown}
            className="min-h-64 resize-none rounded-md border border-black/15 bg-transparent p-2 font-mono text-sm outline-none focus:border-blue-500 dark:border-white/20"
          />
          <div
            ref={setPreview}
            role="figure"
            aria-label="Preview"
            data-state={state}
            className="flex min-h-64 items-center justify-center overflow-auto rounded-md border border-black/10 p-2 text-sm dark:border-white/10 [&_svg]:max-w-full"
          />
        </div>
        {message && (
          <p role="alert" className="mt-3 text-sm text-red-600">
            {message}
          </p>
        )}
        <div className="mt-4 flex justify-end gap-2">
          <Button variant="ghost" onClick={onClose}>
            Cancel
          </Button>
          <Button onClick={() => void insert()} disabled={busy}>
            Insert
          </Button>
        </div>
      </DialogContent>
    </Dialog>
  );
}
