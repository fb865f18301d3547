import { describe, expect, it } from 'vitest';
import type { ActivityStep } from './agent-context';
import { compactActivitySteps, createActivityNotifier, parseActivityMessage, sanitiseLabel } from './activity-message';

const message = (fields: Record<string, unknown> = {}) => JSON.stringify({ v: 1, t: 'agent-activity', key: 'chat:u1', label: 'Norvane AI', steps: [{ k: 'add', ids: ['a'] }], ...fields });
const ids = (n: number, prefix = 'e') => Array.from({ length: n }, (_, i) => prefix + i);

describe('reading an activity message', () => {
  it('reads a valid message, dropping the ids and steps it cannot read', () => {
    const text = message({
      label: ' Norvane\u0007\n AI ',
      steps: [
        { k: 'add', ids: ['a', '', 'x'.repeat(65), 7] },
        { k: 'delete', ids: ['d1', 'd2'], rects: [[0, 0, 10, 10], [0, 0, -1, 5]] },
        { k: 'remove', blocks: ['b1'], after: null },
        { k: 'paint', ids: ['a'] },
        { k: 'move', ids: [] },
      ],
    });
    expect(parseActivityMessage(text)).toEqual({
      v: 1,
      t: 'agent-activity',
      key: 'chat:u1',
      label: 'Norvane AI',
      steps: [
        { k: 'add', ids: ['a'] },
        { k: 'delete', ids: ['d1'], rects: [[0, 0, 10, 10]] },
        { k: 'remove', blocks: ['b1'], after: null },
      ],
    });
  });

  it.each<[string, string]>([
    ['a text of 9000 bytes', message({ label: 'x'.repeat(9000) })],
    ['a text of 8192 characters but more bytes', message({ label: 'é'.repeat(5000) })],
    ['65 valid steps', message({ steps: Array.from({ length: 65 }, (_, i) => ({ k: i % 2 ? 'add' : 'move', ids: ['a'] })) })],
    ['201 items', message({ steps: [{ k: 'add', ids: ids(150) }, { k: 'move', ids: ids(51) }] })],
    ['no valid step', message({ steps: [{ k: 'add', ids: [''] }] })],
    ['a delete whose boxes are fewer than its ids, alone', message({ steps: [{ k: 'delete', ids: ['a', 'b'], rects: [[0, 0, 1, 1]] }] })],
    ['another version', message({ v: 2 })],
    ['another type', message({ t: 'cursor' })],
    ['a key of 65 characters', message({ key: 'k'.repeat(65) })],
    ['an empty label', message({ label: '' })],
    ['a label of blanks alone', message({ label: ' \n ' })],
    ['steps that are no list', message({ steps: { k: 'add' } })],
    ['text that is no JSON', '{v: 1'],
  ])('refuses %s', (_, text) => {
    expect(parseActivityMessage(text)).toBeUndefined();
  });

  it.each([
    ['control characters and runs of blanks', 'A\u0000b  \t c', 'A b c'],
    ['a name over 30 characters', 'n'.repeat(31), 'n'.repeat(29) + '…'],
    ['a name of 30 characters', 'n'.repeat(30), 'n'.repeat(30)],
  ])('cleans a label with %s', (_, label, clean) => {
    expect(sanitiseLabel(label)).toBe(clean);
  });
});

describe('compacting steps', () => {
  it('merges neighbours of one kind, removes only with the same place, and drops empty steps', () => {
    const steps: ActivityStep[] = [
      { k: 'add', ids: ['a'] },
      { k: 'add', ids: ['b'] },
      { k: 'delete', ids: ['c'], rects: [[0, 0, 1, 1]] },
      { k: 'delete', ids: ['d'], rects: [[1, 1, 1, 1]] },
      { k: 'remove', blocks: ['x'], after: 'p' },
      { k: 'remove', blocks: ['y'], after: 'p' },
      { k: 'remove', blocks: ['z'], after: null },
      { k: 'move', ids: [] },
      { k: 'add', ids: ['e'] },
    ];
    expect(compactActivitySteps(steps)).toEqual([
      { k: 'add', ids: ['a', 'b'] },
      { k: 'delete', ids: ['c', 'd'], rects: [[0, 0, 1, 1], [1, 1, 1, 1]] },
      { k: 'remove', blocks: ['x', 'y'], after: 'p' },
      { k: 'remove', blocks: ['z'], after: null },
      { k: 'add', ids: ['e'] },
    ]);
  });

  it('cuts the largest step until 200 items are left, and keeps the first 64 steps', () => {
    const cut = compactActivitySteps([{ k: 'add', ids: ids(180) }, { k: 'move', ids: ids(40, 'm') }]);
    expect(cut.map((step) => ('ids' in step ? step.ids.length : 0))).toEqual([160, 40]);
    expect((cut[0] as { ids: string[] }).ids.at(-1)).toBe('e159');
    const many = compactActivitySteps(Array.from({ length: 70 }, (_, i) => ({ k: i % 2 ? 'add' : 'move', ids: ['a' + i] }) as ActivityStep));
    expect(many).toHaveLength(64);
  });

  it('keeps a message of the longest ids within 8192 bytes, and what it keeps parses', () => {
    const long = (i: number) => String(i).padStart(64, 'x');
    const steps = compactActivitySteps([{ k: 'add', ids: Array.from({ length: 150 }, (_, i) => long(i)) }]);
    const text = JSON.stringify({ v: 1, t: 'agent-activity', key: 'k'.repeat(64), label: '\u{1F600}'.repeat(30), steps });
    expect(new TextEncoder().encode(text).length).toBeLessThanOrEqual(8192);
    expect((steps[0] as { ids: string[] }).ids.length).toBeGreaterThan(100);
    expect(parseActivityMessage(text)?.steps).toEqual(steps);
  });
});

describe('the activity notifier', () => {
  it('sends the compacted steps on the page\'s document, as the chat', () => {
    const sent: [string, string][] = [];
    const local: string[] = [];
    const notify = createActivityNotifier({ workspaceId: 'w1', userId: 'u1', sendDocMessage: (name, text) => sent.push([name, text]), pushLocal: (name) => local.push(name) });
    notify('p1', [{ k: 'insert', blocks: ['b1'] }, { k: 'insert', blocks: ['b2'] }]);
    notify('p1', [{ k: 'move', ids: [] }]);
    expect(sent).toHaveLength(1);
    expect(local).toEqual([sent[0][0]]);
    expect(parseActivityMessage(sent[0][1])).toEqual({ v: 1, t: 'agent-activity', key: 'chat:u1', label: 'Norvane AI', steps: [{ k: 'insert', blocks: ['b1', 'b2'] }] });
  });

  it('never fails the change when a view or the connection fails', () => {
    const notify = createActivityNotifier({
      workspaceId: 'w1',
      userId: 'u1',
      pushLocal: () => {
        throw new Error('view gone');
      },
      sendDocMessage: () => {
        throw new Error('offline');
      },
    });
    expect(() => notify('p1', [{ k: 'add', ids: ['a'] }])).not.toThrow();
  });
});
