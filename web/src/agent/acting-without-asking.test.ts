import { describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import type { AgentMessage, AgentToolContext } from './agent-context';
import { bypass, passesQuoteRule } from './acting-without-asking';

const user = (content: string, source?: string): AgentMessage => (source ? { role: 'user', content, source } : { role: 'user', content });
const said = (content: string): AgentMessage => ({ role: 'assistant', content });

describe('the quote rule', () => {
  it.each<[string, AgentMessage[], string, boolean]>([
    ['a quote of the latest typed message', [user('Please delete the Old notes folder now')], 'delete the old notes folder', true],
    ['a quote differing only in blanks and case', [user('please  DELETE\nthe   old notes')], ' Delete the old notes ', true],
    ['a quote of fewer than 8 characters, even when it matches', [user('delete it')], 'delete', false],
    ['a quote of exactly 8 characters', [user('yes, remove it')], 'remove i', true],
    ['a quote found only in an earlier message', [user('delete the old notes'), said('Sure?'), user('hmm, wait')], 'delete the old notes', false],
    ['a quote found only in a confirmation follow-up', [user('tidy my notes'), user('delete the old notes', 'follow_up')], 'delete the old notes', false],
    ['a quote typed before a follow-up came', [user('delete the old notes'), user('Confirmed', 'follow_up')], 'delete the old notes', true],
    ['a quote the assistant wrote', [user('what now?'), said('delete the old notes')], 'delete the old notes', false],
    ['no message at all', [], 'delete the old notes', false],
  ])('%s', (_, messages, quote, passes) => {
    expect(passesQuoteRule(messages, quote)).toBe(passes);
  });
});

describe('acting without asking', () => {
  const context = (messages: AgentMessage[], allowWithoutAsking?: boolean): AgentToolContext =>
    ({ workspaceId: 'w1', store: {}, docs: {}, indexDoc: new Y.Doc(), messages, allowWithoutAsking }) as unknown as AgentToolContext;
  const typed = [user('Delete the Old notes folder')];

  it.each([
    ['confirm with a typed quote', typed, false, { confirm: true, userInstruction: '  delete the old notes folder ' }, { reason: 'quote', quote: 'delete the old notes folder' }],
    ['a quote without confirm, setting off', typed, false, { userInstruction: 'delete the old notes folder' }, null],
    ['confirm with a quote not typed, setting off', typed, false, { confirm: true, userInstruction: 'delete everything please' }, null],
    ['confirm with a quote not typed, setting on', typed, true, { confirm: true, userInstruction: 'delete everything please' }, { reason: 'setting' }],
    ['nothing asked, setting on', typed, true, {}, { reason: 'setting' }],
    ['nothing asked, setting off', typed, false, {}, null],
  ])('%s', (_, messages, setting, call, expected) => {
    expect(bypass(context(messages, setting), call)).toEqual(expected);
  });
});
