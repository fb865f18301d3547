// @vitest-environment happy-dom
import { act } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { ContextMenu } from './context-menu';
import { DropdownMenu } from './dropdown-menu';
import type { MenuEntry } from './menu-entries';
import { reactRootPerTest } from '../testing/react-root';
import { byRole, byText, press } from './testing/queries';

const root = reactRootPerTest();
const render = root.render;
const container = () => root.container;

function entries(calls: string[]): MenuEntry[] {
  return [
    { kind: 'label', label: 'Page' },
    { label: 'Rename', hint: 'F2', onSelect: () => calls.push('rename') },
    { label: 'Move to…', disabled: true, disabledReason: 'This workspace is read-only', onSelect: () => calls.push('move') },
    { kind: 'checkbox', label: 'Full width', checked: false, onCheckedChange: (on) => calls.push('full width ' + on) },
    { kind: 'separator' },
    { kind: 'submenu', label: 'Turn into', entries: [{ label: 'Canvas', onSelect: () => calls.push('canvas') }] },
    { label: 'Delete', destructive: true, onSelect: () => calls.push('delete') },
  ];
}

function openDropdown() {
  const trigger = container().querySelector('button')!;
  act(() => trigger.focus());
  press(trigger, 'Enter');
}

describe('the dropdown menu', () => {
  it('lists items, checkbox items, a label, a separator and a submenu with their roles', () => {
    render(<DropdownMenu trigger={<button type="button">More</button>} entries={entries([])} />);
    openDropdown();
    expect(byRole('menuitem').map((item) => item.textContent)).toEqual(['RenameF2', 'Move to…', 'Turn into', 'Delete']);
    expect(byRole('menuitemcheckbox').map((item) => [item.textContent, item.getAttribute('aria-checked')])).toEqual([['Full width', 'false']]);
    expect(byRole('separator')).toHaveLength(1);
    expect(byText('menuitem', 'Turn into')!.getAttribute('aria-haspopup')).toBe('menu');
  });

  it('runs a chosen item and closes', () => {
    const calls: string[] = [];
    const onOpenChange = vi.fn();
    render(<DropdownMenu trigger={<button type="button">More</button>} entries={entries(calls)} onOpenChange={onOpenChange} />);
    openDropdown();
    act(() => byText('menuitem', 'RenameF2')!.click());
    expect(calls).toEqual(['rename']);
    expect(byRole('menu')).toHaveLength(0);
    expect(onOpenChange).toHaveBeenLastCalledWith(false);
  });

  it('keeps a disabled item inert and gives its reason as the title', () => {
    const calls: string[] = [];
    render(<DropdownMenu trigger={<button type="button">More</button>} entries={entries(calls)} />);
    openDropdown();
    const item = byText('menuitem', 'Move to…')!;
    expect(item.getAttribute('aria-disabled')).toBe('true');
    expect(item.getAttribute('title')).toBe('This workspace is read-only');
    act(() => item.click());
    expect(calls).toEqual([]);
    expect(byRole('menu')).toHaveLength(1);
  });

  it('reports a checkbox item as the new checked state', () => {
    const calls: string[] = [];
    render(<DropdownMenu trigger={<button type="button">More</button>} entries={entries(calls)} />);
    openDropdown();
    act(() => byText('menuitemcheckbox', 'Full width')!.click());
    expect(calls).toEqual(['full width true']);
  });

  it('opens a submenu with the arrow key and runs its item', () => {
    const calls: string[] = [];
    render(<DropdownMenu trigger={<button type="button">More</button>} entries={entries(calls)} />);
    openDropdown();
    const sub = byText('menuitem', 'Turn into')!;
    act(() => sub.focus());
    press(sub, 'ArrowRight');
    act(() => byText('menuitem', 'Canvas')!.click());
    expect(calls).toEqual(['canvas']);
  });
});

describe('the context menu', () => {
  it('opens on a right click over the wrapped element and runs an item', () => {
    const calls: string[] = [];
    render(
      <ContextMenu entries={entries(calls)}>
        <div data-testid="row">A row</div>
      </ContextMenu>,
    );
    expect(byRole('menu')).toHaveLength(0);
    act(() => {
      container().querySelector('[data-testid="row"]')!.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 10, clientY: 10 }));
    });
    expect(byRole('menu')).toHaveLength(1);
    act(() => byText('menuitem', 'Delete')!.click());
    expect(calls).toEqual(['delete']);
  });
});
