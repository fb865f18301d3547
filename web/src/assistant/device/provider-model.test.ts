import { describe, expect, it } from 'vitest';
import { answerCleaningFetch } from './provider-model';

const JSON_ANSWER = '{"choices":[]}';

function answering(body: string | null, init: ResponseInit): typeof fetch {
  return async () => new Response(body, init);
}

describe('the answer-cleaning fetch', () => {
  it.each([
    ['a trailing line', `${JSON_ANSWER}\ndata: [DONE]\n`],
    ['blanks around it and after the colon', `${JSON_ANSWER}  \n\n  data:   [DONE]  \n\n`],
    ['no line break before it', `${JSON_ANSWER}data: [DONE]`],
  ])('drops "data: [DONE]" at the end of a plain answer: %s', async (_name, body) => {
    const clean = answerCleaningFetch(answering(body, { status: 200, statusText: 'Fine', headers: { 'content-type': 'application/json', 'content-length': String(body.length), 'x-kept': '1' } }));
    const response = await clean('http://provider.test', { method: 'POST', body: '{"stream":false}' });
    expect(await response.text()).toBe(JSON_ANSWER);
    expect(response.status).toBe(200);
    expect(response.statusText).toBe('Fine');
    expect(response.headers.get('content-length')).toBeNull();
    expect(response.headers.get('x-kept')).toBe('1');
  });

  it('keeps the length of an answer it did not change, and drops its encoding', async () => {
    const clean = answerCleaningFetch(answering(JSON_ANSWER, { status: 200, headers: { 'content-length': String(JSON_ANSWER.length), 'content-encoding': 'gzip' } }));
    const response = await clean('http://provider.test', { method: 'POST', body: '{}' });
    expect(await response.text()).toBe(JSON_ANSWER);
    expect(response.headers.get('content-length')).toBe(String(JSON_ANSWER.length));
    expect(response.headers.get('content-encoding')).toBeNull();
  });

  it.each([
    ['a streamed request', { body: '{"stream":true}' }, 200],
    ['a bodiless status', { body: '{}' }, 204],
    ['not modified', { body: '{}' }, 304],
  ])('passes %s untouched', async (_name, init, status) => {
    const original = new Response(status === 200 ? 'data: [DONE]' : null, { status });
    const clean = answerCleaningFetch(async () => original);
    expect(await clean('http://provider.test', { method: 'POST', ...init })).toBe(original);
  });
});
