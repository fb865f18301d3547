// Which way a clicked link goes inside the desktop host: the router (a page of the application, also when written
// with the configured server's address), the system browser (anything outside), or the webview itself, whose
// navigation policy then decides (everything else of our own origin, and schemes that are not web pages).

export type LinkClass = { kind: 'router'; path: string } | { kind: 'external'; url: string } | { kind: 'default' };

export interface LinkContext {
  /** The page's own address or origin, e.g. location.origin. */
  pageOrigin: string;
  /** The configured server address, when there is one. */
  serverUrl?: string | null;
}

// Scheme and host, compared as text: URL.origin is "null" for the host's custom asset scheme, so it cannot be used.
function siteOf(url: URL): string {
  return `${url.protocol}//${url.host}`;
}

function parse(address: string | null | undefined, base?: string): URL | null {
  if (!address) return null;
  try {
    return new URL(address, base);
  } catch {
    return null;
  }
}

export function classifyLink(raw: string, { pageOrigin, serverUrl }: LinkContext): LinkClass {
  const page = parse(pageOrigin);
  const url = parse(raw, pageOrigin);
  if (!page || !url) return { kind: 'default' };
  // The page's own scheme counts as a web page too: inside the host that is the asset scheme.
  const webScheme = url.protocol === 'http:' || url.protocol === 'https:' || url.protocol === page.protocol;
  if (!webScheme) return { kind: 'default' };
  const server = parse(serverUrl);
  const own = siteOf(url) === siteOf(page);
  const ourServer = server !== null && (server.protocol === 'http:' || server.protocol === 'https:') && siteOf(url) === siteOf(server);
  if ((own || ourServer) && url.pathname.startsWith('/w/')) {
    return { kind: 'router', path: url.pathname + url.search + url.hash };
  }
  if (own) return { kind: 'default' };
  return { kind: 'external', url: url.href };
}
