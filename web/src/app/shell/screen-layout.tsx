// The standard layout of list and settings screens, and its bordered card section.
import type { ReactNode } from 'react';
import { useShell } from '../../navigation/shell-state/use-shell';

export interface ScreenLayoutProps {
  title: ReactNode;
  description?: ReactNode;
  icon?: ReactNode;
  actions?: ReactNode;
  toolbar?: ReactNode;
  children?: ReactNode;
  /** The screen's scrolling element, for a long list that draws only the rows in view. */
  scrollerRef?: (element: HTMLDivElement | null) => void;
}

export function ScreenLayout({ title, description, icon, actions, toolbar, children, scrollerRef }: ScreenLayoutProps) {
  const { isMobile } = useShell();
  return (
    <div ref={scrollerRef} className="h-full overflow-y-auto">
      <div className={`mx-auto w-full max-w-5xl px-4 sm:px-6 ${isMobile ? 'pb-28' : 'pb-16'}`}>
        <div className="flex items-start gap-3 pt-8">
          {icon}
          <div className="min-w-0 flex-1">
            <h1 className="text-[28px] font-semibold leading-tight">{title}</h1>
            {description && <p className="mt-1 text-sm opacity-70">{description}</p>}
          </div>
          {actions && <div className="flex items-center gap-2">{actions}</div>}
        </div>
        {toolbar && <div className="mt-4">{toolbar}</div>}
        <div className="mt-6">{children}</div>
      </div>
    </div>
  );
}

export function CardSection({ children }: { children: ReactNode }) {
  return <section className="rounded-xl border border-black/10 p-4 dark:border-white/10">{children}</section>;
}
