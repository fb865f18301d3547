import { describe, expect, it } from 'vitest';
import { DEFAULT_VIEW, parseViewSettings, readViewSettings, viewKey, writeViewSettings } from './view-settings';

describe('stored view settings', () => {
  it.each([
    ['nothing stored', null, DEFAULT_VIEW],
    ['not JSON', '{layout', DEFAULT_VIEW],
    ['not an object', '"cards"', DEFAULT_VIEW],
    ['an array', '[1]', DEFAULT_VIEW],
    ['another version', '{"v":2,"layout":"cards","group":"type","sort":"title"}', DEFAULT_VIEW],
    ['a whole record', '{"v":1,"layout":"cards","group":"date","sort":"created"}', { layout: 'cards', group: 'date', sort: 'created' }],
    ['one unknown member, which alone falls back', '{"v":1,"layout":"grid","group":"type","sort":"title"}', { layout: 'list', group: 'type', sort: 'title' }],
    ['members missing', '{"v":1,"sort":"title"}', { layout: 'list', group: 'none', sort: 'title' }],
  ])('%s', (_name, raw, expected) => {
    expect(parseViewSettings(raw)).toEqual(expected);
  });

  it('are kept per workspace and folder, All pages under "all"', () => {
    expect(viewKey('ws1', null)).toBe('norvane:folder-view:ws1:all');
    expect(viewKey('ws1', 'f9')).toBe('norvane:folder-view:ws1:f9');
  });

  it('write the whole record at once and read it back', () => {
    const stored = new Map<string, string>();
    const storage = { getItem: (key: string) => stored.get(key) ?? null, setItem: (key: string, value: string) => void stored.set(key, value) } as Storage;
    writeViewSettings(storage, 'ws1', 'f9', { layout: 'cards', group: 'type', sort: 'title' });
    expect(JSON.parse(stored.get('norvane:folder-view:ws1:f9')!)).toEqual({ v: 1, layout: 'cards', group: 'type', sort: 'title' });
    expect(readViewSettings(storage, 'ws1', 'f9')).toEqual({ layout: 'cards', group: 'type', sort: 'title' });
    expect(readViewSettings(storage, 'ws1', null)).toEqual(DEFAULT_VIEW);
  });
});
