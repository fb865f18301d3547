// @vitest-environment happy-dom
import { act } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { reactRootPerTest } from '../../testing/react-root';
import { loadIconShapes } from '../../ui/icon-set';
import { NodeIcon } from './node-icon';
vi.mock('../../ui/icon-set-data', async () => ({ ICON_SHAPES: (await import('../../ui/testing/icon-shapes')).FEW_ICON_SHAPES }));

const root = reactRootPerTest();

describe('sidebar icons', () => {
  it.each([
    ['a starter folder’s icon-set icon', { kind: 'folder' as const, icon: 'lucide:inbox' }, 'lucide-folder', 'lucide'],
    ['a folder without an icon', { kind: 'folder' as const }, 'lucide-folder', null],
    ['a page with an emoji', { kind: 'page' as const, icon: '🌱' }, 'lucide-file-text', 'emoji'],
  ])('%s', async (_case, node, kindSymbol, drawn) => {
    root.render(<NodeIcon node={node} />);
    await loadIconShapes('inbox');
    await act(async () => void (await new Promise((resolve) => setTimeout(resolve, 0))));
    const symbolShown = root.container.querySelector('.' + kindSymbol) !== null;
    expect(symbolShown).toBe(drawn === null);
    if (drawn) expect(root.container.querySelector(`[data-icon-kind="${drawn}"]`)?.childNodes.length).toBeGreaterThan(0);
  });
});
