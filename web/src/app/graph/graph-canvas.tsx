// The renderer inside React: mounted once, handed new data, colours and highlights as they change, and its
// events passed up. A renderer that cannot start (no WebGL after all) reports it so the screen shows the list.
import { forwardRef, useEffect, useImperativeHandle, useRef } from 'react';
import type { GraphData } from '../../graph/graph-data';
import { createGraphRenderer, type GraphColors, type GraphRenderer } from '../../graph/graph-renderer';
import type { Positions } from '../../graph/seed-positions';

export interface GraphCanvasHandle {
  fit(): void;
  centerOn(id: string): void;
  relayout(): void;
  positions(): Positions;
}

export interface GraphCanvasProps {
  data: GraphData;
  saved: Positions;
  colors: GraphColors;
  highlight: string | null;
  onClick(id: string, newTab: boolean): void;
  onDragEnd(positions: Positions): void;
  onSettled(positions: Positions): void;
  onFailed(): void;
  label: string;
}

const prefersReducedMotion = () => window.matchMedia?.('(prefers-reduced-motion: reduce)').matches ?? false;

export const GraphCanvas = forwardRef<GraphCanvasHandle, GraphCanvasProps>(function GraphCanvas(props, ref) {
  const holder = useRef<HTMLDivElement | null>(null);
  const renderer = useRef<GraphRenderer | null>(null);
  const latest = useRef(props);
  latest.current = props;

  useEffect(() => {
    const element = holder.current;
    if (!element) return;
    const created = createGraphRenderer();
    try {
      created.mount(element, { colors: latest.current.colors, reducedMotion: prefersReducedMotion() });
    } catch {
      created.destroy();
      latest.current.onFailed();
      return;
    }
    renderer.current = created;
    const stops = [
      created.on('click', (event) => latest.current.onClick(event.id, event.newTab)),
      created.on('dragEnd', () => latest.current.onDragEnd(created.getPositions())),
      created.on('layout', (event) => {
        element.dataset.layout = event.state;
        if (event.state === 'settled') latest.current.onSettled(created.getPositions());
      }),
    ];
    return () => {
      for (const stop of stops) stop();
      created.destroy();
      renderer.current = null;
    };
  }, []);

  useEffect(() => {
    renderer.current?.setData(props.data, props.saved);
    // Saved positions are read once per data change; the renderer keeps the rest itself.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [props.data]);

  useEffect(() => renderer.current?.setColors(props.colors), [props.colors]);
  useEffect(() => renderer.current?.setHighlight(props.highlight), [props.highlight]);

  useImperativeHandle(ref, () => ({
    fit: () => renderer.current?.fit(),
    centerOn: (id) => renderer.current?.centerOn(id),
    relayout: () => renderer.current?.relayout(),
    positions: () => renderer.current?.getPositions() ?? {},
  }));

  return <div ref={holder} role="img" aria-label={props.label} data-graph-canvas className="relative h-full w-full" />;
});
