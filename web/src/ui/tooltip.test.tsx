// @vitest-environment happy-dom
import { act } from 'react';
import { describe, expect, it } from 'vitest';
import { Tooltip } from './tooltip';
import { reactRootPerTest } from '../testing/react-root';
import { byRole } from './testing/queries';

const root = reactRootPerTest();
const render = root.render;
const container = () => root.container;

describe('the tooltip', () => {
  it('shows the label and each key cap of the shortcut when its control gets the focus', () => {
    render(
      <Tooltip label="Collapse sidebar" shortcut={['Ctrl', '\\']}>
        <button type="button">Collapse sidebar</button>
      </Tooltip>,
    );
    expect(byRole('tooltip')).toHaveLength(0);
    const button = container().querySelector('button')!;
    act(() => button.focus());
    const tip = byRole('tooltip')[0];
    expect(tip?.textContent).toBe('Collapse sidebar (Ctrl+\\)');
    expect([...document.querySelectorAll('kbd')].map((kbd) => kbd.textContent)).toEqual(['Ctrl', '\\']);
    expect(button.getAttribute('aria-describedby')).toBe(tip.id);
  });
});
