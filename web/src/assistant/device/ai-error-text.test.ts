import { describe, expect, it } from 'vitest';
import { describeAiError, PROVIDER_ERROR, UNREACHABLE } from './ai-error-text';

const withCause = (message: string, cause: unknown) => Object.assign(new Error(message), { cause });

describe('describeAiError', () => {
  it.each<[string, unknown, string]>([
    ['a refused page fetch', new TypeError('Failed to fetch'), UNREACHABLE],
    ['a fetch failure of another engine', new TypeError('fetch failed'), UNREACHABLE],
    ['a network failure deep in the cause chain', withCause('Cannot connect', withCause('wrapped', new TypeError('Load failed'))), UNREACHABLE],
    ['any error naming a network failure', new Error('NetworkError when attempting to fetch resource.'), UNREACHABLE],
    ['a type error about something else', new TypeError('x is not a function'), 'x is not a function'],
    ['a bearer token', new Error('401 for Bearer   abc.DEF_12-z'), '401 for Bearer [redacted]'],
    ['a secret key', new Error('Incorrect API key provided: sk-proj-Ab.9_x-Y.'), 'Incorrect API key provided: [redacted]'],
    ['an empty message', new Error(''), PROVIDER_ERROR],
    ['no error at all', 'boom', PROVIDER_ERROR],
    ['nothing', undefined, PROVIDER_ERROR],
  ])('%s', (_name, failure, text) => {
    expect(describeAiError(failure)).toBe(text);
  });

  it('keeps the first 300 characters, after blanking secrets', () => {
    const text = describeAiError(new Error(`sk-${'a'.repeat(50)} ${'b'.repeat(400)}`));
    expect(text).toBe(`[redacted] ${'b'.repeat(289)}`);
  });

  it('follows a cause chain that loops back without hanging', () => {
    const first = new Error('first');
    const second = withCause('second', first);
    Object.assign(first, { cause: second });
    expect(describeAiError(first)).toBe('first');
  });
});
