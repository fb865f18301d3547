// Where links inside page text point: internal URLs of pages, databases and rows.

// Relative hrefs resolve against this base; an absolute href keeps its own origin and so is told apart.
const PLACEHOLDER_BASE = 'https://norvane.invalid/';
const PLACEHOLDER_ORIGIN = new URL(PLACEHOLDER_BASE).origin;
const INTERNAL_PATH = /^\/w\/([^/]+)\/(p|d)\/([^/]+)(?:\/r\/([^/]+))?\/?$/;

/** The origin the application itself is served from, when the code runs under an http(s) or custom-scheme page. */
function ownOrigin(): string | null {
  const origin = (globalThis as { location?: { origin?: unknown } }).location?.origin;
  return typeof origin === 'string' && origin !== 'null' ? origin : null;
}

/**
 * The node an href names inside the source page's own workspace, or null. Only hrefs that stay on this application's
 * origin count: the same path on another site is somebody else's page.
 */
export function internalLinkTarget(href: string, workspaceId: string): string | null {
  let url: URL;
  try {
    url = new URL(href, PLACEHOLDER_BASE);
  } catch {
    return null;
  }
  if (url.origin !== PLACEHOLDER_ORIGIN && url.origin !== ownOrigin()) return null;
  const match = INTERNAL_PATH.exec(url.pathname);
  if (!match) return null;
  const [, workspace, kind, id, rowId] = match;
  if (workspace !== workspaceId) return null;
  if (kind === 'p') return rowId === undefined ? id : null;
  return rowId ?? id;
}
