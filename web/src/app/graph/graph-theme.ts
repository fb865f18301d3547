// The graph's colours from the page's theme: the palette's text tones for groups and coloured folders, the page's
// own background and text for dimming and labels.
import { useEffect, useState } from 'react';
import { COLOR_NAMES, type ColorName } from '../../editor/schema/colors';
import { GRAPH_GROUPS, GROUP_COLORS, type GraphGroup } from '../../graph/graph-data';
import type { GraphColors } from '../../graph/graph-renderer';
import { ICON_COLORS } from '../../ui/icon-set';

const LIGHT = { background: '#ffffff', label: '#37352f', muted: '#9b9a97', edge: '#c8c7c3', folderLine: '#e3e2de', primary: '#2383e2' };
const DARK = { background: '#111110', label: '#e6e6e3', muted: '#7d7c78', edge: '#4a4a47', folderLine: '#33332f', primary: '#529cca' };

export function readGraphColors(owner: Document = document): GraphColors {
  const dark = owner.documentElement.classList.contains('dark');
  const base = dark ? DARK : LIGHT;
  const palette: Partial<Record<ColorName, string>> = {};
  for (const name of COLOR_NAMES) if (ICON_COLORS[name]) palette[name] = ICON_COLORS[name];
  const groups = {} as Record<GraphGroup, string>;
  for (const group of GRAPH_GROUPS) {
    const color = GROUP_COLORS[group];
    groups[group] = color === 'muted' ? base.muted : (palette[color] ?? base.muted);
  }
  return { groups, palette, edge: base.edge, folderLine: base.folderLine, background: base.background, primary: base.primary, label: base.label };
}

/** The colours, read again whenever the root element's theme attributes change. */
export function useGraphColors(): GraphColors {
  const [colors, setColors] = useState(() => readGraphColors());
  useEffect(() => {
    const observer = new MutationObserver(() => setColors(readGraphColors()));
    observer.observe(document.documentElement, { attributes: true, attributeFilter: ['class', 'data-theme', 'style'] });
    return () => observer.disconnect();
  }, []);
  return colors;
}
