// The card layout every sign-in screen is drawn in: the logo, a card with its title, description and content, and
// small links below it. Also the form field and the inline error those screens share.
import { useId, type InputHTMLAttributes, type MouseEvent, type ReactNode } from 'react';
import { Link } from '@tanstack/react-router';

export function AuthCard({ screen, title, description, children, footer }: { screen: string; title: string; description?: ReactNode; children?: ReactNode; footer?: ReactNode }) {
  return (
    <main data-screen={screen} className="flex h-full justify-center overflow-y-auto p-6">
      <div className="my-auto flex w-full max-w-[360px] flex-col items-center gap-6">
        <img src="/icon.svg" alt="Norvane" width={40} height={40} />
        <section className="flex w-full flex-col gap-4 rounded-xl border border-black/10 p-6 shadow-sm dark:border-white/15">
          <div className="flex flex-col gap-1">
            <h1 className="text-xl font-semibold">{title}</h1>
            {description && <p className="text-sm opacity-70">{description}</p>}
          </div>
          {children}
        </section>
        {footer && <div className="flex flex-wrap items-center justify-center gap-x-2 gap-y-1 text-center text-xs opacity-80">{footer}</div>}
      </div>
    </main>
  );
}

export function Field({ label, hint, ...input }: { label: string; hint?: string } & InputHTMLAttributes<HTMLInputElement>) {
  const id = useId();
  return (
    <div className="flex flex-col gap-1.5">
      <label htmlFor={id} className="text-sm font-medium">
        {label}
      </label>
      <input
        id={id}
        aria-describedby={hint ? id + '-hint' : undefined}
        className="rounded-md border border-black/15 bg-transparent px-3 py-2 text-sm outline-none focus-visible:border-blue-500 focus-visible:ring-1 focus-visible:ring-blue-500 dark:border-white/20"
        {...input}
      />
      {hint && (
        <p id={id + '-hint'} className="text-xs opacity-60">
          {hint}
        </p>
      )}
    </div>
  );
}

export function InlineError({ text }: { text: string | null | undefined }) {
  if (!text) return null;
  return (
    <p role="alert" className="text-sm text-red-600">
      {text}
    </p>
  );
}

export function FooterLink({ to, children, onClick }: { to: string; children: ReactNode; onClick?: (event: MouseEvent) => void }) {
  return (
    <Link to={to} onClick={onClick} className="underline-offset-2 hover:underline">
      {children}
    </Link>
  );
}

export function CardLink({ to, children }: { to: string; children: ReactNode }) {
  return (
    <Link to={to} className="text-center text-sm font-medium underline-offset-2 hover:underline">
      {children}
    </Link>
  );
}
