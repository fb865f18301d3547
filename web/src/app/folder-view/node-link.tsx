// A link inside the workspace's lists.
import type { ReactNode } from 'react';
import { useRouter } from '@tanstack/react-router';

/** A link that the router follows on a plain click and the browser on any other. */
export function NodeLink({ href, className, children }: { href: string; className?: string; children: ReactNode }) {
  const router = useRouter();
  return (
    <a href={href} className={className}
      onClick={(event) => {
        if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.ctrlKey || event.shiftKey || event.altKey) return;
        event.preventDefault();
        router.history.push(href);
      }}
    >
      {children}
    </a>
  );
}
