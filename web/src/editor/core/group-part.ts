// A run of a block group's children standing as a group of its own for the binding's writer, which reads a group
// as a list and writes into it by index: each index is shifted onto the group's own, so every change lands there.

import type * as Y from 'yjs';

/** `count` children of `group` from `from` on. */
export function groupPart(group: Y.XmlElement, from: number, count: number): Y.XmlElement {
  const shifted = new Map<PropertyKey, unknown>([
    ['toArray', () => group.slice(from, from + count)],
    ['slice', (start = 0, end = count) => group.slice(from + start, from + Math.min(end, count))],
    ['get', (index: number) => group.get(from + index)],
    ['insert', (index: number, content: Parameters<Y.XmlElement['insert']>[1]) => group.insert(from + index, content)],
    ['delete', (index: number, length = 1) => group.delete(from + index, length)],
  ]);
  return new Proxy(group, {
    get(target, property) {
      if (shifted.has(property)) return shifted.get(property);
      const value = Reflect.get(target, property, target) as unknown;
      return typeof value === 'function' ? (value as (...args: unknown[]) => unknown).bind(target) : value;
    },
  });
}
