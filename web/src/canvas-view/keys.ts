// Which command a key press on the board asks for. Mod is Command on Apple systems and Control elsewhere.
import type { AlignEdge, DistributeAxis, ZMove } from '../canvas/edits';
import type { CanvasTool } from './tools';

export type CanvasKeyCommand =
  | { kind: 'zoom-in' | 'zoom-out' | 'zoom-reset' | 'escape' | 'fit-selection' | 'undo' | 'redo' }
  | { kind: 'select-all' | 'select-next' | 'select-previous' | 'open' | 'duplicate' | 'delete' | 'enter' }
  | { kind: 'order'; move: ZMove }
  | { kind: 'align'; edge: AlignEdge }
  | { kind: 'distribute'; axis: DistributeAxis }
  | { kind: 'nudge'; dx: number; dy: number }
  | { kind: 'tool'; tool: CanvasTool };


export interface CanvasKeyEvent {
  key: string;
  code: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  isComposing?: boolean;
}

export interface CanvasKeyContext {
  apple: boolean;
  /** A text field or an element's text has the focus. */
  typing: boolean;
  /** The typing is in one of the board's own text fields (a label, a title, a text). */
  typingInCanvasText: boolean;
  readOnly: boolean;
}

const ALIGN_KEYS: Record<string, AlignEdge> = { KeyA: 'left', KeyH: 'hcenter', KeyD: 'right', KeyW: 'top', KeyV: 'vcenter', KeyS: 'bottom' };
const TOOL_KEYS: Record<string, CanvasTool> = {
  KeyV: 'select',
  KeyH: 'hand',
  KeyN: 'note',
  KeyT: 'text',
  KeyS: 'shape',
  KeyC: 'connector',
  KeyP: 'pen',
  KeyE: 'eraser',
  KeyF: 'frame',
};
const ARROWS: Record<string, [number, number]> = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };

export function canvasKeyCommand(event: CanvasKeyEvent, context: CanvasKeyContext): CanvasKeyCommand | null {
  if (event.isComposing) return null;
  const [mod, other] = context.apple ? [event.metaKey, event.ctrlKey] : [event.ctrlKey, event.metaKey];
  const { key, code, altKey: alt, shiftKey: shift } = event;

  if (mod && !alt && !other) {
    if (key === '=' || key === '+' || code === 'NumpadAdd') return { kind: 'zoom-in' };
    if (key === '-' || code === 'NumpadSubtract') return { kind: 'zoom-out' };
    if (key === '0' || code === 'Numpad0') return { kind: 'zoom-reset' };
  }
  if (key === 'Escape') return { kind: 'escape' };
  const plain = !mod && !alt && !other;
  if (code === 'Digit1' && shift && plain) return context.typing ? null : { kind: 'fit-selection' };

  const undoable = !context.readOnly && (!context.typing || context.typingInCanvasText);
  if (mod && !alt && !other && code === 'KeyZ') return undoable ? { kind: shift ? 'redo' : 'undo' } : null;
  if (mod && !alt && !other && !shift && code === 'KeyY' && !context.apple) return undoable ? { kind: 'redo' } : null;

  if (context.typing) return null;
  if (mod && !alt && !other && !shift && code === 'KeyA') return { kind: 'select-all' };
  if (key === 'Tab' && !mod && !alt && !other) return { kind: shift ? 'select-previous' : 'select-next' };
  if (context.readOnly) return key === 'Enter' && plain && !shift ? { kind: 'open' } : null;

  if (mod && !other && !shift) {
    if (!alt && code === 'KeyD') return { kind: 'duplicate' };
    if (code === 'BracketRight') return { kind: 'order', move: alt ? 'front' : 'forward' };
    if (code === 'BracketLeft') return { kind: 'order', move: alt ? 'back' : 'backward' };
  }
  if (alt && !mod && !other) {
    if (shift && code === 'KeyH') return { kind: 'distribute', axis: 'horizontal' };
    if (shift && code === 'KeyV') return { kind: 'distribute', axis: 'vertical' };
    if (!shift && ALIGN_KEYS[code]) return { kind: 'align', edge: ALIGN_KEYS[code] };
  }
  if (!plain) return null;
  if (ARROWS[key]) {
    const step = shift ? 10 : 1;
    return { kind: 'nudge', dx: ARROWS[key][0] * step, dy: ARROWS[key][1] * step };
  }
  if (shift) return null;
  if (key === 'Delete' || key === 'Backspace') return { kind: 'delete' };
  if (key === 'Enter') return { kind: 'enter' };
  if (TOOL_KEYS[code]) return { kind: 'tool', tool: TOOL_KEYS[code] };
  return null;
}
