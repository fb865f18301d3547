// The sentence shown to the person, or handed back to the model, for any failure of a provider call. Provider
// messages may echo the key they were sent, so tokens are blanked before the text goes anywhere.

export const UNREACHABLE =
  'Could not reach the provider (blocked by CORS or network error). Allow this origin on your gateway, use Norvane Desktop, or configure Server AI.';
export const PROVIDER_ERROR = 'The AI provider returned an error.';
const MESSAGE_LIMIT = 300;

const NETWORK_MESSAGE = /failed to fetch|load failed|networkerror/i;
const FETCH_TYPE_MESSAGE = /failed to fetch|load failed|networkerror|fetch/i;

function isNetworkFailure(failure: unknown): boolean {
  const seen = new Set<unknown>();
  for (let link = failure; link instanceof Error && !seen.has(link); link = (link as { cause?: unknown }).cause) {
    seen.add(link);
    if (link instanceof TypeError && FETCH_TYPE_MESSAGE.test(link.message)) return true;
  }
  return failure instanceof Error && NETWORK_MESSAGE.test(failure.message);
}

export function redactSecrets(text: string): string {
  return text.replace(/Bearer\s+[A-Za-z0-9._-]+/g, 'Bearer [redacted]').replace(/sk-[A-Za-z0-9._-]+/g, '[redacted]');
}

export function describeAiError(failure: unknown): string {
  if (isNetworkFailure(failure)) return UNREACHABLE;
  if (failure instanceof Error && failure.message) return redactSecrets(failure.message).slice(0, MESSAGE_LIMIT);
  return PROVIDER_ERROR;
}
