// @vitest-environment happy-dom
import { act } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { reactRootPerTest } from '../testing/react-root';
import { drawIcon, IconBlobProvider, IconView, type IconBlobLoader } from './icon-view';
import { loadIconShapes } from './icon-set';
vi.mock('./icon-set-data', async () => ({ ICON_SHAPES: (await import('./testing/icon-shapes')).FEW_ICON_SHAPES }));

const HASH = 'b'.repeat(64);
const settle = () => act(async () => void (await new Promise((resolve) => setTimeout(resolve, 0))));

function draw(value: unknown, loadBlob?: IconBlobLoader | null) {
  const element = document.createElement('span');
  const stop = drawIcon(element, value, { size: 16, loadBlob, fallback: () => document.createTextNode('·') });
  return { element, stop };
}

describe('drawing an icon value', () => {
  it.each([
    ['an emoji', '🚀', 'emoji', '🚀'],
    ['a short symbol', '★', 'emoji', '★'],
    ['nothing', '', 'none', '·'],
    ['not a text', 42, 'none', '·'],
    ['a symbol of an older form', 'star:blue', 'none', '·'],
    ['a symbol with a colour that is neither named nor six hex digits', 'lucide:flame:#12345', 'none', '·'],
    ['a long text', 'this is no icon at all', 'none', '·'],
  ])('%s', (_case, value, kind, text) => {
    const { element } = draw(value);
    expect(element.dataset.iconKind).toBe(kind);
    expect(element.textContent).toBe(text);
  });

  it('draws an icon-set name as its shapes, in the palette colour when it has one', async () => {
    const plain = draw('lucide:inbox');
    const red = draw('lucide:flame:red');
    const own = draw('lucide:flame:#1a2b3c');
    await loadIconShapes('flame');
    await loadIconShapes('inbox');
    await settle();
    expect(plain.element.querySelector('svg')?.getAttribute('stroke')).toBe('currentColor');
    expect(plain.element.querySelector('svg')!.children.length).toBeGreaterThan(0);
    expect(red.element.querySelector('svg')?.getAttribute('stroke')).toBe('#d44c47');
    expect(own.element.querySelector('svg')?.getAttribute('stroke')).toBe('#1a2b3c');
  });

  it('falls back for a name the set does not have', async () => {
    const { element } = draw('lucide:no-such-icon-here');
    await settle();
    expect(element.textContent).toBe('·');
  });

  it('loads an uploaded picture through the loader, and not at all without one', () => {
    let answer: (url: string | null) => void = () => {};
    const loader = vi.fn<IconBlobLoader>((_src, onUrl) => ((answer = onUrl), () => {}));
    const { element } = draw('blob:' + HASH, loader);
    expect(loader).toHaveBeenCalledWith('blob:' + HASH, expect.any(Function));
    expect(element.childNodes).toHaveLength(0);
    answer('blob:http://app/1');
    expect(element.querySelector('img')?.getAttribute('src')).toBe('blob:http://app/1');
    answer(null);
    expect(element.textContent).toBe('·');
    expect(draw('blob:' + HASH, null).element.textContent).toBe('·');
  });

  it('draws nothing that arrives after it was stopped', () => {
    let answer: (url: string | null) => void = () => {};
    const stopLoad = vi.fn();
    const { element, stop } = draw('blob:' + HASH, (_src, onUrl) => ((answer = onUrl), stopLoad));
    stop();
    answer('blob:http://app/1');
    expect(stopLoad).toHaveBeenCalled();
    expect(element.querySelector('img')).toBeNull();
  });
});

describe('IconView', () => {
  const root = reactRootPerTest();

  it('shows its fallback only while there is no icon to draw', async () => {
    root.render(<IconView value="lucide:inbox" fallback={<i>kind</i>} />);
    await loadIconShapes('inbox');
    await settle();
    expect(root.container.querySelector('svg')).not.toBeNull();
    expect(root.container.querySelector('i')).toBeNull();
    root.render(<IconView value={undefined} fallback={<i>kind</i>} />);
    await settle();
    expect(root.container.querySelector('svg')).toBeNull();
    expect(root.container.querySelector('i')?.textContent).toBe('kind');
  });

  it('takes uploaded pictures from the provider', async () => {
    const loader: IconBlobLoader = (_src, onUrl) => (onUrl('blob:http://app/icon'), () => {});
    root.render(
      <IconBlobProvider loader={loader}>
        <IconView value={'blob:' + HASH} fallback={<i>kind</i>} />
      </IconBlobProvider>,
    );
    await settle();
    expect(root.container.querySelector('img')?.getAttribute('src')).toBe('blob:http://app/icon');
    expect(root.container.querySelector('i')).toBeNull();
  });
});
