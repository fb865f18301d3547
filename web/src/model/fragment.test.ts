import { describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { markNameOfKey, noteFragmentName, PAGE_FRAGMENT, readStoredForm, type StoredFormReader } from './fragment';

describe('formatting keys', () => {
  it.each([
    ['bold', 'bold'],
    ['link--AbCd+/9=', 'link'],
    ['highlight--12345678', 'highlight'],
    ['link--1234567', 'link--1234567'],
    ['link--123456789', 'link--123456789'],
    ['a--b--12345678', 'a--b'],
    ['link-12345678', 'link-12345678'],
    ['link--1234567!', 'link--1234567!'],
  ])('%j names the mark %j', (key, name) => {
    expect(markNameOfKey(key)).toBe(name);
  });
});

describe('fragment names', () => {
  it('names the page and canvas-note fragments as stored', () => {
    expect(PAGE_FRAGMENT).toBe('content');
    expect(noteFragmentName('el1')).toBe('note:el1');
  });
});

// A reader that writes what it saw as short lines, so a case shows the walk at a glance.
function tracer(skip = new Set<string>()): { reader: StoredFormReader<string>; opened: string[] } {
  const opened: string[] = [];
  const reader: StoredFormReader<string> = {
    element(name, attributes, children) {
      if (skip.has(name)) return [];
      opened.push(name);
      const attrs = Object.entries(attributes).map(([key, value]) => ` ${key}=${JSON.stringify(value)}`).join('');
      return [`<${name}${attrs}>${children().join('')}</${name}>`];
    },
    text: (text, formatting) => [formatting ? `[${text}|${Object.keys(formatting).join(',')}]` : text],
  };
  return { reader, opened };
}

function fragmentOf(build: (fragment: Y.XmlFragment) => void): Y.XmlFragment {
  const fragment = new Y.Doc().getXmlFragment(PAGE_FRAGMENT);
  build(fragment);
  return fragment;
}

describe('readStoredForm', () => {
  it('reads elements, attributes and marked text runs in document order', () => {
    const fragment = fragmentOf((root) => {
      const group = new Y.XmlElement('blockGroup');
      const container = new Y.XmlElement('blockContainer');
      const paragraph = new Y.XmlElement('paragraph');
      const text = new Y.XmlText();
      root.insert(0, [group]);
      group.insert(0, [container]);
      container.setAttribute('id', 'b1');
      container.insert(0, [paragraph]);
      paragraph.insert(0, [text]);
      text.insert(0, 'plain ');
      text.insert(6, 'bold', { bold: {} });
      text.insert(10, ' link', { 'link--AbCd1234': { href: 'https://a.example' } });
    });
    expect(readStoredForm(fragment, tracer().reader)).toEqual([
      '<blockGroup><blockContainer id="b1"><paragraph>plain [bold|bold][ link|link--AbCd1234]</paragraph></blockContainer></blockGroup>',
    ]);
  });

  it('does not read the content of an element the reader drops', () => {
    const fragment = fragmentOf((root) => {
      const future = new Y.XmlElement('futureBlock');
      future.insert(0, [new Y.XmlElement('paragraph')]);
      root.insert(0, [future, new Y.XmlElement('divider')]);
    });
    const { reader, opened } = tracer(new Set(['futureBlock']));
    expect(readStoredForm(fragment, reader)).toEqual(['<divider></divider>']);
    expect(opened).toEqual(['divider']);
  });

  it('passes text on as stored and skips embedded values that are not text', () => {
    const fragment = fragmentOf((root) => {
      const text = new Y.XmlText();
      root.insert(0, [text]);
      text.insert(0, 'ab');
      text.insertEmbed(2, { image: 'x' });
      text.insert(3, 'cd', { code: {} });
    });
    expect(readStoredForm(fragment, tracer().reader)).toEqual(['ab', '[cd|code]']);
  });

  it('reads an empty fragment as nothing', () => {
    expect(readStoredForm(fragmentOf(() => {}), tracer().reader)).toEqual([]);
  });
});
