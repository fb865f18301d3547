// The pieces every settings page is built of: a titled section, a row with its label and help, and a switch.
import type { ReactNode } from 'react';
import { Button } from '../../ui/button';

export function SettingsSection({ id, title, actions, children }: { id?: string; title: string; actions?: ReactNode; children: ReactNode }) {
  return (
    <section id={id} data-section={id} aria-label={title} className="mb-6 rounded-xl border border-black/10 p-4 dark:border-white/10">
      <div className="mb-1 flex items-center gap-2">
        <h2 className="flex-1 text-base font-semibold">{title}</h2>
        {actions}
      </div>
      {children}
    </section>
  );
}

export function SettingsRow({ label, help, children, labelFor }: { label: string; help?: ReactNode; children?: ReactNode; labelFor?: string }) {
  return (
    <div data-row={label} className="flex flex-wrap items-center gap-3 border-t border-black/5 py-3 first-of-type:border-t-0 dark:border-white/5">
      <div className="min-w-0 flex-1">
        {labelFor ? (
          <label htmlFor={labelFor} className="text-sm font-medium">
            {label}
          </label>
        ) : (
          <p className="text-sm font-medium">{label}</p>
        )}
        {help && <p className="mt-0.5 text-sm opacity-70">{help}</p>}
      </div>
      {children}
    </div>
  );
}

export function SwitchButton({ checked, label, disabled, onChange }: { checked: boolean; label: string; disabled?: boolean; onChange(next: boolean): void }) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={checked}
      aria-label={label}
      disabled={disabled}
      onClick={() => onChange(!checked)}
      className={`relative h-5 w-9 rounded-full transition-colors disabled:opacity-50 ${checked ? 'bg-blue-600' : 'bg-black/20 dark:bg-white/20'}`}
    >
      <span className={`absolute top-0.5 h-4 w-4 rounded-full bg-white transition-transform ${checked ? 'translate-x-4' : 'translate-x-0.5'}`} />
    </button>
  );
}

/** A value shown at the end of a row; the warning colour marks a state that needs attention. */
export function RowValue({ children, warn = false }: { children: ReactNode; warn?: boolean }) {
  return <span className={`text-sm font-medium ${warn ? 'text-amber-700 dark:text-amber-400' : ''}`}>{children}</span>;
}

/** A list's empty state, or (with `onRetry`) its failed load: a title and a line of help. */
export function ListNote({ title, help, onRetry }: { title: string; help: string; onRetry?: () => void }) {
  return (
    <div role={onRetry ? 'alert' : undefined} className="py-3">
      <p className="text-sm font-medium">{title}</p>
      <p className="text-sm opacity-70">{help}</p>
      {onRetry && (
        <Button size="sm" variant="outline" className="mt-2" onClick={onRetry}>
          Retry
        </Button>
      )}
    </div>
  );
}

/** A failure told in place, under the control that failed. */
export function InlineError({ children, className = 'text-xs' }: { children: ReactNode; className?: string }) {
  return (
    <span role="alert" className={`${className} text-red-600`}>
      {children}
    </span>
  );
}
