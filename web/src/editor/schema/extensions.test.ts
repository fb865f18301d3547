// @vitest-environment happy-dom
import { getSchema } from '@tiptap/core';
import { DOMParser, DOMSerializer, type Schema } from '@tiptap/pm/model';
import { describe, expect, it } from 'vitest';
import { pageExtensions } from './extensions';
import { pageSchema } from './schema';
import { b, callout, doc, hl, li, p, table, todo } from './test-notation';

const tiptapSchema = getSchema(pageExtensions());

const describeSchema = (schema: Schema) => ({
  nodes: Object.values(schema.nodes).map((type) => ({
    name: type.name,
    content: type.spec.content ?? null,
    groups: type.spec.group ?? null,
    attrs: Object.fromEntries(Object.entries(type.spec.attrs ?? {}).map(([name, spec]) => [name, spec.default])),
    atom: Boolean(type.spec.atom),
    code: Boolean(type.spec.code),
    isolating: Boolean(type.spec.isolating),
    defining: Boolean(type.spec.defining),
    tableRole: type.spec.tableRole ?? null,
  })),
  marks: Object.values(schema.marks).map((type) => ({ name: type.name, attrs: Object.keys(type.spec.attrs ?? {}), inclusive: type.spec.inclusive ?? true })),
});

describe('the tiptap form of the schema', () => {
  it('has the same node types, content rules, attributes and marks in the same order', () => {
    expect(describeSchema(tiptapSchema)).toEqual(describeSchema(pageSchema));
  });

  it('reads and writes the clipboard HTML exactly as the plain schema does', () => {
    const page = doc(p('x ', b('y'), hl('green', 'z')), li('a'), todo(true, 'b'), callout('🔥', 'red', 'c'), table({}, [[{ text: 'w', attrs: { colspan: 2 } }], ['1', '2']]));
    const html = (schema: Schema) => {
      const div = document.createElement('div');
      div.appendChild(DOMSerializer.fromSchema(schema).serializeFragment(schema.nodeFromJSON(page.toJSON()).content));
      return div.innerHTML;
    };
    expect(html(tiptapSchema)).toBe(html(pageSchema));
    const hostile = '<div data-node-type="blockGroup"><div data-node-type="blockContainer" data-id="x"><div data-content-type="table"><table><tbody><tr><td colspan="500" width="9">a</td></tr></tbody></table></div></div></div>';
    const parse = (schema: Schema) => {
      const div = document.createElement('div');
      div.innerHTML = hostile;
      return DOMParser.fromSchema(schema).parse(div).toJSON();
    };
    expect(parse(tiptapSchema)).toEqual(parse(pageSchema));
  });
});
