// Aligning and distributing selected elements. Connectors follow their ends and are never units; an element inside
// a selected frame moves with the frame, not on its own.
import type * as Y from 'yjs';
import type { CanvasElement } from '../element';
import { union, type Box } from '../geometry/box';
import { elementsInFrame } from '../geometry/hit-test';
import { ORIGIN_CANVAS } from '../names';
import { rerouteConnectors } from '../reroute';
import { listCanvasElements } from '../surface';
import { shiftElements, withFrameContents } from './move';

export type AlignEdge = 'left' | 'hcenter' | 'right' | 'top' | 'vcenter' | 'bottom';
export type DistributeAxis = 'horizontal' | 'vertical';

function unitsOf(all: readonly CanvasElement[], ids: readonly string[]): CanvasElement[] {
  const selected = all.filter((element) => ids.includes(element.id) && element.type !== 'connector');
  const carried = new Set<string>();
  for (const frame of selected) {
    if (frame.type === 'frame') for (const inside of elementsInFrame(frame, all)) carried.add(inside.id);
  }
  return selected.filter((element) => !carried.has(element.id));
}

/** Moves each unit by its own offset, frames with their contents, in one transaction. */
export function moveUnits(doc: Y.Doc, all: readonly CanvasElement[], moves: readonly [CanvasElement, number, number][]): string[] {
  const real = moves.filter(([, dx, dy]) => dx !== 0 || dy !== 0);
  if (real.length === 0) return [];
  const now = Date.now();
  const moved: string[] = [];
  doc.transact(() => {
    for (const [unit, dx, dy] of real) moved.push(...shiftElements(doc, withFrameContents(all, [unit.id]), dx, dy, now));
    rerouteConnectors(doc, moved, now);
  }, ORIGIN_CANVAS);
  return moved;
}

function alignOffset(box: Box, target: Box, edge: AlignEdge): [number, number] {
  switch (edge) {
    case 'left':
      return [target.x - box.x, 0];
    case 'hcenter':
      return [target.x + target.w / 2 - (box.x + box.w / 2), 0];
    case 'right':
      return [target.x + target.w - (box.x + box.w), 0];
    case 'top':
      return [0, target.y - box.y];
    case 'vcenter':
      return [0, target.y + target.h / 2 - (box.y + box.h / 2)];
    case 'bottom':
      return [0, target.y + target.h - (box.y + box.h)];
  }
}

export function alignCanvasElements(doc: Y.Doc, ids: readonly string[], edge: AlignEdge): string[] {
  const all = listCanvasElements(doc);
  const units = unitsOf(all, ids);
  if (units.length < 2) return [];
  const target = union(units)!;
  return moveUnits(doc, all, units.map((unit) => [unit, ...alignOffset(unit, target, edge)]));
}

export function distributeCanvasElements(doc: Y.Doc, ids: readonly string[], axis: DistributeAxis): string[] {
  const all = listCanvasElements(doc);
  const units = unitsOf(all, ids);
  if (units.length < 3) return [];
  const [pos, size] = axis === 'horizontal' ? (['x', 'w'] as const) : (['y', 'h'] as const);
  units.sort((a, b) => a[pos] - b[pos] || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
  const first = units[0];
  const span = Math.max(...units.map((u) => u[pos] + u[size])) - first[pos];
  const gap = (span - units.reduce((sum, u) => sum + u[size], 0)) / (units.length - 1);
  let cursor = first[pos] + first[size] + gap;
  const moves: [CanvasElement, number, number][] = [];
  for (const unit of units.slice(1, -1)) {
    const delta = cursor - unit[pos];
    moves.push(axis === 'horizontal' ? [unit, delta, 0] : [unit, 0, delta]);
    cursor += unit[size] + gap;
  }
  return moveUnits(doc, all, moves);
}
