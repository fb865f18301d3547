import { describe, expect, it } from 'vitest';
import type { GraphGroup } from './graph-data';
import { graphNode } from './testing/graph-node';
import { graphLegend } from './graph-legend';

const node = (id: string, group: GraphGroup, from?: string) =>
  graphNode(id, { group, ...(from ? { color: 'red' as const, colorFrom: { id: from, title: 'F ' + from } } : {}) });

describe('graphLegend', () => {
  it('lists present groups in legend order and each colour folder once', () => {
    const legend = graphLegend([node('a', 'none'), node('b', 'journals'), node('c', 'inbox', 'f1'), node('d', 'inbox', 'f1')]);
    expect(legend).toEqual({ groups: ['inbox', 'journals', 'none'], folders: [{ id: 'f1', title: 'F f1', color: 'red' }], more: 0 });
  });

  it('shows eight colour folders and counts the rest', () => {
    const legend = graphLegend(Array.from({ length: 11 }, (_, i) => node('n' + i, 'folder', 'f' + i)));
    expect(legend.folders.map((f) => f.id)).toEqual(['f0', 'f1', 'f2', 'f3', 'f4', 'f5', 'f6', 'f7']);
    expect(legend.more).toBe(3);
  });
});
