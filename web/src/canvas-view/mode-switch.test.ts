import { describe, expect, it } from 'vitest';
import { canvasHintShows, type CanvasHintConditions } from './mode-switch';

const base: CanvasHintConditions = { mode: 'page', mobile: false, hover: true, hintsOff: false, seen: false, journal: false, dialogOpen: false };

describe('the canvas mode hint', () => {
  it.each<[string, Partial<CanvasHintConditions>, boolean]>([
    ['opens over a page on a desktop layout', {}, true],
    ['not in canvas mode', { mode: 'canvas' }, false],
    ['not on the mobile layout', { mobile: true }, false],
    ['not on a device without hover', { hover: false }, false],
    ['not with hints off', { hintsOff: true }, false],
    ['not once seen', { seen: true }, false],
    ['not on a journal page', { journal: true }, false],
    ['not while a dialog is open', { dialogOpen: true }, false],
  ])('%s', (_name, over, shows) => {
    expect(canvasHintShows({ ...base, ...over })).toBe(shows);
  });
});
