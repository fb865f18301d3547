// The gate's full-height screens. Layout is plain; the words are fixed (texts.ts).
import type { ReactNode } from 'react';
import { TriangleAlert } from 'lucide-react';
import { formatRestoreProgress } from './byte-size';
import type { MirrorSafety } from './eviction-state';
import { APP_LOSS, TEXT } from './texts';

const reload = () => location.reload();

function Centered({ screen, children }: { screen: string; children: ReactNode }) {
  return (
    <main data-screen={screen} className="flex h-full flex-col items-center justify-center gap-3 p-6 text-center">
      <div className="flex max-w-md flex-col items-center gap-3">{children}</div>
    </main>
  );
}

function Button({ onClick, children }: { onClick(): void; children: ReactNode }) {
  return (
    <button type="button" onClick={onClick} className="rounded-md bg-neutral-900 px-4 py-2 text-sm font-medium text-white dark:bg-neutral-100 dark:text-neutral-900">
      {children}
    </button>
  );
}

export function LoadingScreen({ screen = 'loading' }: { screen?: string }) {
  return (
    <main data-screen={screen} className="flex h-full items-start" aria-busy="true">
      <div role="progressbar" aria-label="Loading" className="h-0.5 w-full animate-pulse bg-neutral-400" />
    </main>
  );
}

export function CouldNotStartScreen({ message }: { message: string }) {
  return (
    <Centered screen="could-not-start">
      <h1 className="text-xl font-semibold">{TEXT.couldNotStart}</h1>
      <p className="text-sm opacity-80">{message}</p>
      <Button onClick={reload}>{TEXT.reload}</Button>
    </Centered>
  );
}

export function CantOpenScreen({ error, native }: { error: string; native: boolean }) {
  return (
    <Centered screen="cant-open">
      <h1 className="text-xl font-semibold">{TEXT.cantOpen}</h1>
      <p className="text-sm">{TEXT.cantOpenBody(native)}</p>
      <p className="text-sm opacity-70">{error}</p>
      <Button onClick={reload}>{TEXT.tryAgain}</Button>
    </Centered>
  );
}

export function RestoringScreen({ rows, bytes }: { rows: number; bytes: number }) {
  const counted = rows > 0;
  return (
    <Centered screen="restoring">
      <h1 className="text-xl font-semibold">{TEXT.restoring}</h1>
      <p className="text-sm">{TEXT.restoringBody}</p>
      <div role="progressbar" aria-label={TEXT.restoring} className="h-1 w-64 animate-pulse rounded bg-neutral-400" />
      <p className="text-sm opacity-70" data-testid="restore-progress">
        {counted ? formatRestoreProgress(rows, bytes) : TEXT.starting}
      </p>
    </Centered>
  );
}

/** The host's variant of the loss screens: a warning and where the notes are, no buttons. */
export function AppLossScreen({ safety }: { safety: MirrorSafety }) {
  const { title, body } = APP_LOSS[safety];
  return (
    <Centered screen={`app-loss-${safety}`}>
      <TriangleAlert aria-hidden className="h-8 w-8 text-amber-500" />
      <h1 className="text-xl font-semibold">{title}</h1>
      <p className="text-sm">{body}</p>
    </Centered>
  );
}

export function CannotCheckScreen() {
  return (
    <Centered screen="cannot-check">
      <h1 className="text-xl font-semibold">{TEXT.cannotCheck}</h1>
      <p className="text-sm">{TEXT.cannotCheckBody}</p>
      <Button onClick={reload}>{TEXT.reload}</Button>
    </Centered>
  );
}
