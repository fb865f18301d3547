// The shapes of every icon of the set, as one module loaded on first use (one file for all, not one per icon).

export type IconShapes = [tag: string, attrs: Record<string, string | number>][];

const modules = import.meta.glob<{ __iconData?: { node: IconShapes } }>('../../node_modules/lucide-react/dist/esm/icons/*.mjs', { eager: true });

export const ICON_SHAPES: ReadonlyMap<string, IconShapes> = new Map(
  Object.entries(modules)
    .map(([path, module]) => [path.slice(path.lastIndexOf('/') + 1, -'.mjs'.length), module.__iconData?.node] as const)
    .filter((entry): entry is readonly [string, IconShapes] => Array.isArray(entry[1]) && entry[0] !== 'index'),
);
