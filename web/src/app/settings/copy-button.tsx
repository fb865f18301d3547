// A copy button that says "Copied" for a moment, or tells how to copy by hand when the clipboard refuses.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { Check, Copy } from 'lucide-react';
import { Button } from '../../ui/button';
import { InlineError } from './settings-rows';

export const COPIED_MS = 2000;
export const ICON_COPIED_MS = 1500;

export async function copyText(value: string): Promise<boolean> {
  try {
    await navigator.clipboard.writeText(value);
    return true;
  } catch {
    return false;
  }
}

function useCopied(ms: number): [boolean | null, (value: string) => Promise<void>] {
  const [state, setState] = useState<boolean | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  const copy = async (value: string) => {
    const copied = await copyText(value);
    setState(copied);
    clearTimeout(timer.current);
    if (copied) timer.current = setTimeout(() => setState(null), ms);
  };
  return [state, copy];
}

/** "Copy" / "Copied"; on failure the given hint shows below. */
export function CopyButton({ value, label = 'Copy', failure, accessibleName }: { value: string; label?: string; failure: string; accessibleName?: string }) {
  const [state, copy] = useCopied(COPIED_MS);
  return (
    <span className="inline-flex flex-col items-end gap-1">
      <Button size="sm" variant="outline" aria-label={accessibleName} onClick={() => void copy(value)}>
        {state === true ? 'Copied' : label}
      </Button>
      {state === false && <InlineError>{failure}</InlineError>}
    </span>
  );
}

/** An icon button for short fields: a check mark once copied. */
export function CopyIconButton({ value, accessibleName, failure }: { value: string; accessibleName: string; failure: string }) {
  const [state, copy] = useCopied(ICON_COPIED_MS);
  return (
    <span className="inline-flex flex-col items-end gap-1">
      <Button size="icon" variant="ghost" aria-label={accessibleName} onClick={() => void copy(value)}>
        {state === true ? <Check size={14} /> : <Copy size={14} />}
      </Button>
      {state === false && <InlineError>{failure}</InlineError>}
    </span>
  );
}

/** A block of text to copy, with its copy button. */
export function CopyBox({ title, value, failure, children }: { title?: string; value: string; failure: string; children?: ReactNode }) {
  return (
    <div className="mt-2 rounded-md border border-black/10 dark:border-white/10">
      <div className="flex items-center gap-2 border-b border-black/10 px-2 py-1 dark:border-white/10">
        <span className="flex-1 text-xs font-medium">{title}</span>
        <CopyButton value={value} failure={failure} />
      </div>
      <pre className="overflow-x-auto whitespace-pre p-2 font-mono text-xs">{value}</pre>
      {children}
    </div>
  );
}
