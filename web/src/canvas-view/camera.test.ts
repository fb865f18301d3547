import { describe, expect, it } from 'vitest';
import { fitBox, interpolateCamera, parseCamera, stepIn, stepOut, toView, toWorld, wheelAction, zoomAbout, type Camera } from './camera';

describe('zoom steps', () => {
  it.each([
    [1.2, 1.5, 1],
    [1, 1.5, 0.75],
    [0.1, 0.25, 0.1],
    [4, 4, 3],
    [0.05, 0.1, 0.1],
    [3.9995, 4, 3],
    [1.0005, 1.5, 0.75],
  ])('from %s steps in to %s and out to %s', (zoom, inward, outward) => {
    expect(stepIn(zoom)).toBe(inward);
    expect(stepOut(zoom)).toBe(outward);
  });
});

describe('camera maths', () => {
  it('maps view and world points both ways', () => {
    const camera: Camera = { x: 100, y: -50, zoom: 2 };
    expect(toWorld(camera, { x: 300, y: 150 })).toEqual({ x: 100, y: 100 });
    expect(toView(camera, { x: 100, y: 100 })).toEqual({ x: 300, y: 150 });
  });

  it('zooms about a view point, keeping the world point under it, within the limits', () => {
    const camera: Camera = { x: 10, y: 20, zoom: 1 };
    const about = { x: 400, y: 300 };
    const zoomed = zoomAbout(camera, 2, about);
    expect(toWorld(zoomed, about)).toEqual(toWorld(camera, about));
    expect(zoomAbout(camera, 50, about).zoom).toBe(4);
    expect(zoomAbout(camera, 0.001, about).zoom).toBe(0.1);
  });

  it.each([
    ['a wide box, limited by the width', { x: 0, y: 0, w: 2000, h: 100 }, { w: 1128, h: 800 }, {}, 0.5],
    ['a small box, held at the maximum zoom', { x: 0, y: 0, w: 10, h: 10 }, { w: 800, h: 600 }, {}, 1],
    ['a small box with a higher maximum', { x: 0, y: 0, w: 100, h: 100 }, { w: 800, h: 696 }, { padding: 48, maxZoom: 2 }, 2],
    ['a huge box, clamped to the minimum', { x: 0, y: 0, w: 1e6, h: 10 }, { w: 800, h: 600 }, {}, 0.1],
  ])('fits %s', (_name, box, view, options, zoom) => {
    const camera = fitBox(box, view, options);
    expect(camera.zoom).toBeCloseTo(zoom);
    const centre = toView(camera, { x: box.x + box.w / 2, y: box.y + box.h / 2 });
    expect(centre.x).toBeCloseTo(view.w / 2);
    expect(centre.y).toBeCloseTo(view.h / 2);
  });

  it('fits nothing at zoom 1 with the origin at the view centre, and counts a zero view as one pixel', () => {
    expect(fitBox(null, { w: 800, h: 600 })).toEqual({ x: 400, y: 300, zoom: 1 });
    expect(fitBox({ x: 0, y: 0, w: 100, h: 100 }, { w: 0, h: 0 }).zoom).toBe(0.1);
  });

  it('animates position linearly and zoom geometrically, eased out', () => {
    const from = { x: 0, y: 0, zoom: 1 };
    const to = { x: 100, y: 200, zoom: 4 };
    expect(interpolateCamera(from, to, 0)).toEqual(from);
    expect(interpolateCamera(from, to, 1)).toEqual(to);
    const half = interpolateCamera(from, to, 0.5);
    expect(half.x).toBeCloseTo(87.5);
    expect(half.zoom).toBeCloseTo(4 ** 0.875);
  });
});

describe('wheel', () => {
  const wheel = (over: Partial<Parameters<typeof wheelAction>[0]>) =>
    wheelAction({ deltaX: 0, deltaY: 0, deltaMode: 0, ctrlKey: false, metaKey: false, shiftKey: false, ...over });

  it.each([
    ['pixels pan by the negated delta', { deltaX: 5, deltaY: 10 }, { kind: 'pan', dx: -5, dy: -10 }],
    ['lines count 16 pixels', { deltaY: 3, deltaMode: 1 }, { kind: 'pan', dx: -0, dy: -48 }],
    ['pages count 400 pixels', { deltaX: 1, deltaMode: 2 }, { kind: 'pan', dx: -400, dy: -0 }],
    ['Shift turns a vertical delta horizontal', { deltaY: 10, shiftKey: true }, { kind: 'pan', dx: -10, dy: -0 }],
    ['Shift leaves a diagonal delta alone', { deltaX: 2, deltaY: 10, shiftKey: true }, { kind: 'pan', dx: -2, dy: -10 }],
  ])('%s', (_name, input, expected) => {
    expect(wheel(input)).toEqual(expected);
  });

  it.each([
    ['Ctrl zooms by e^(-dy * 0.01)', { deltaY: 10, ctrlKey: true }, Math.exp(-0.1)],
    ['Meta zooms by e^(-dy * 0.0025)', { deltaY: 10, metaKey: true }, Math.exp(-0.025)],
    ['the delta is held to 60', { deltaY: -500, ctrlKey: true }, Math.exp(0.6)],
    ['lines are counted in pixels first', { deltaY: 1, deltaMode: 1, ctrlKey: true }, Math.exp(-0.16)],
  ])('%s', (_name, input, factor) => {
    const action = wheel(input);
    expect(action.kind).toBe('zoom');
    expect(action.kind === 'zoom' && action.factor).toBeCloseTo(factor);
  });
});

describe('stored camera', () => {
  it.each([
    ['{"x":1,"y":2,"zoom":0.5}', { x: 1, y: 2, zoom: 0.5 }],
    ['{"x":1,"y":2,"zoom":0}', null],
    ['{"x":1,"y":"2","zoom":1}', null],
    ['{"x":1,"y":2}', null],
    ['not json', null],
    ['null', null],
    [null, null],
  ])('%s reads as %j', (text, camera) => {
    expect(parseCamera(text)).toEqual(camera);
  });
});
