// The server's answer to "/api/v1/server" made safe to read: the members every screen relies on are checked or
// dropped here, once, so no reader second-guesses them.
import type { ServerInfo } from './server-info-shape';

type Loose = Record<string, unknown>;

const isRecord = (value: unknown): value is Loose => typeof value === 'object' && value !== null && !Array.isArray(value);

function normaliseFeatures(raw: unknown): ServerInfo['features'] {
  if (!isRecord(raw)) return undefined;
  const features: NonNullable<ServerInfo['features']> = { linkPreviews: raw.linkPreviews === true };
  let found = typeof raw.linkPreviews === 'boolean';
  if (raw.rowNumbers === true) features.rowNumbers = true;
  if (raw.e2ee === true) {
    features.e2ee = true;
    found = true;
  }
  if (raw.aiChatSync === true) {
    features.aiChatSync = true;
    found = true;
  }
  if (isRecord(raw.ai) && typeof raw.ai.enabled === 'boolean') {
    features.ai = { enabled: raw.ai.enabled };
    if (raw.ai.enabled && typeof raw.ai.model === 'string' && raw.ai.model) features.ai.model = raw.ai.model;
    found = true;
  }
  return found ? features : undefined;
}

/**
 * A `limits` object without a usable size stays as an empty object: file intake must tell "the server gave no
 * size" (no `maxFileBytes`) from "the server takes no files but images" (no `limits` at all).
 */
function normaliseLimits(raw: unknown): ServerInfo['limits'] {
  if (!isRecord(raw)) return undefined;
  const size = raw.maxFileBytes;
  return typeof size === 'number' && Number.isFinite(size) && size > 0 ? { maxFileBytes: size } : {};
}

/** The normalised record, or null when the answer is not a server's description. */
export function normaliseServerInfo(raw: unknown): ServerInfo | null {
  if (!isRecord(raw)) return null;
  if (typeof raw.name !== 'string' || typeof raw.version !== 'string' || typeof raw.hasUsers !== 'boolean') return null;
  if (raw.signup !== 'open' && raw.signup !== 'closed') return null;
  const info: ServerInfo = { ...raw, name: raw.name, version: raw.version, hasUsers: raw.hasUsers, signup: raw.signup, email: raw.email === true };
  delete info.url;
  delete info.limits;
  delete info.features;
  delete info.auth;
  if (typeof raw.url === 'string') info.url = raw.url;
  const limits = normaliseLimits(raw.limits);
  if (limits) info.limits = limits;
  const features = normaliseFeatures(raw.features);
  if (features) info.features = features;
  if (isRecord(raw.auth) && typeof raw.auth.google === 'boolean') info.auth = { google: raw.auth.google };
  return info;
}

/** True when `version` is older than `than`: dotted decimals before any "-", a missing or odd piece counting 0. */
export function isOlderVersion(version: string, than: string): boolean {
  const pieces = (text: string) => text.split('-')[0].split('.').map((piece) => (/^\d+$/.test(piece) ? Number(piece) : 0));
  const a = pieces(version);
  const b = pieces(than);
  for (let i = 0; i < Math.max(a.length, b.length); i++) {
    const left = a[i] ?? 0;
    const right = b[i] ?? 0;
    if (left !== right) return left < right;
  }
  return false;
}

export const NOT_AN_ADDRESS = "That doesn't look like a web address.";
export const HTTPS_ONLY = 'The app only connects over HTTPS. Put your server behind HTTPS, for example with Tailscale Serve or Caddy.';

/** The origin a typed server address names, or the sentence that says why it cannot be used. */
export function parseServerAddress(typed: string): { origin: string } | { error: string } {
  const trimmed = typed.trim();
  if (!trimmed) return { error: NOT_AN_ADDRESS };
  const withScheme = /^[a-z][a-z0-9+.-]*:\/\//i.test(trimmed) ? trimmed : 'https://' + trimmed;
  let url: URL;
  try {
    url = new URL(withScheme);
  } catch {
    return { error: NOT_AN_ADDRESS };
  }
  if (url.protocol === 'http:') return { error: HTTPS_ONLY };
  if (url.protocol !== 'https:') return { error: NOT_AN_ADDRESS };
  return { origin: url.origin };
}

/** The hosted service of the application's maker. */
export const CLOUD_ORIGIN: string = __NORVANE_CLOUD_URL__;

export function serverLabel(_info: ServerInfo | null | undefined, server: string | null): string {
  if (!server) return 'Self-hosted';
  let host = '';
  try {
    const url = new URL(server);
    if (url.origin === CLOUD_ORIGIN) return 'Norvane Cloud';
    host = url.host;
  } catch {
    // no host to show
  }
  return host ? 'Self-hosted · ' + host : 'Self-hosted';
}
