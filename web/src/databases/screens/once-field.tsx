// A text field that hands its text on once — on Enter or on leaving the field — and gives up on Escape.
import { useRef, useState, type InputHTMLAttributes } from 'react';

type Native = Omit<InputHTMLAttributes<HTMLInputElement>, 'value' | 'defaultValue' | 'onChange' | 'onKeyDown' | 'onBlur'>;

export function OnceField({
  initial = '',
  onCommit,
  onDone,
  contained = false,
  ...input
}: Native & {
  initial?: string;
  /** The text typed, once; `onDone` follows. */
  onCommit(text: string): void;
  onDone(): void;
  /** Keys and presses stay inside the field (a card that would start a drag or move the selection). */
  contained?: boolean;
}) {
  const [text, setText] = useState(initial);
  const done = useRef(false);
  const commit = () => {
    if (done.current) return;
    done.current = true;
    onCommit(text);
    onDone();
  };
  return (
    <input
      autoFocus
      {...input}
      value={text}
      onChange={(event) => setText(event.target.value)}
      onPointerDown={contained ? (event) => event.stopPropagation() : input.onPointerDown}
      onKeyDown={(event) => {
        if (contained) event.stopPropagation();
        if (event.key === 'Enter') commit();
        if (event.key === 'Escape') {
          done.current = true;
          onDone();
        }
      }}
      onBlur={commit}
    />
  );
}
