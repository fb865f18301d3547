// One capture-phase click listener on the document, installed only inside the desktop host: links to pages of the
// application move inside it without a reload, outside links open in the system browser, and the rest is left to
// the webview. Editors handle their own links, so clicks inside editable content pass untouched.
import { classifyLink } from './link-class';

export interface LinkInterceptionOptions {
  navigate(path: string): void;
  openExternal(url: string): Promise<void>;
  /** The configured server address, read at each click because the user may connect a server meanwhile. */
  serverUrl(): string | null;
  pageOrigin?: string;
}

function insideEditable(element: Element): boolean {
  for (let node: Element | null = element; node; node = node.parentElement) {
    if (node.getAttribute('contenteditable')?.toLowerCase() === 'true') return true;
  }
  return false;
}

function linkOf(target: EventTarget | null): Element | null {
  const element = target instanceof Element ? target : target instanceof Node ? target.parentElement : null;
  return element?.closest('a[href], area[href]') ?? null;
}

export function installLinkInterception(options: LinkInterceptionOptions, doc: Document = document): () => void {
  const onClick = (event: MouseEvent) => {
    if (event.defaultPrevented || event.button !== 0) return;
    if (event.metaKey || event.ctrlKey || event.shiftKey || event.altKey) return;
    const link = linkOf(event.target);
    if (!link || link.hasAttribute('download') || insideEditable(link)) return;
    const decision = classifyLink(link.getAttribute('href') ?? '', {
      pageOrigin: options.pageOrigin ?? doc.location?.origin ?? '',
      serverUrl: options.serverUrl(),
    });
    if (decision.kind === 'router') {
      event.preventDefault();
      options.navigate(decision.path);
    } else if (decision.kind === 'external') {
      event.preventDefault();
      // A refusal (a plain-HTTP address) is deliberately silent: the click just does nothing.
      options.openExternal(decision.url).catch(() => {});
    }
  };
  doc.addEventListener('click', onClick, true);
  return () => doc.removeEventListener('click', onClick, true);
}
