// The server's health as the About page shows it: one GET without retries, repeated while the page is open.
import { apiUrl } from '../../session/connection';

export const HEALTH_POLL_MS = 5000;

export interface HealthAnswer {
  status?: unknown;
  version?: unknown;
  runtime?: unknown;
  db?: unknown;
  pgvector?: unknown;
  queue?: unknown;
}

/** 200 and 503 both carry the report; any other status is a failed check. */
export async function fetchHealth(request: typeof fetch = fetch): Promise<HealthAnswer> {
  const response = await request(apiUrl('/api/health'), { headers: { accept: 'application/json' } });
  if (response.status !== 200 && response.status !== 503) throw new Error(`Health check failed with HTTP ${response.status}`);
  const body: unknown = await response.json();
  return typeof body === 'object' && body !== null ? (body as HealthAnswer) : {};
}

export function healthStatus(state: { answer?: HealthAnswer; failed: boolean }): string {
  if (state.answer) return state.answer.status === 'ok' ? 'Ok' : 'Degraded';
  return state.failed ? 'Server not running' : 'Checking';
}

/** "Self-hosted · {host}" for a configured server address, else "Self-hosted". */
export function serverType(address: string | null): string {
  if (!address) return 'Self-hosted';
  try {
    return 'Self-hosted · ' + new URL(address).host;
  } catch {
    return 'Self-hosted';
  }
}

/** A report field as a row shows it. */
export function healthField(value: unknown): string {
  if (typeof value === 'string' && value !== '') return value;
  if (typeof value === 'number' || typeof value === 'boolean') return String(value);
  if (typeof value === 'object' && value !== null) {
    const status = (value as { status?: unknown }).status;
    if (typeof status === 'string') return status;
  }
  return '—';
}
