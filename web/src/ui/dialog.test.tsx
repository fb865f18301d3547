// @vitest-environment happy-dom
import { act, useState } from 'react';
import { describe, expect, it } from 'vitest';
import { Dialog, DialogContent } from './dialog';
import { reactRootPerTest } from '../testing/react-root';
import { byRole } from './testing/queries';

const root = reactRootPerTest();
const render = root.render;
const container = () => root.container;

function Harness(props: { description?: string; closeButton?: boolean; titleHidden?: boolean }) {
  const [open, setOpen] = useState(true);
  return (
    <>
      <span data-open={String(open)} />
      <Dialog open={open} onOpenChange={setOpen}>
        <DialogContent title="Rename workspace" {...props}>
          <p>Body</p>
        </DialogContent>
      </Dialog>
    </>
  );
}

const isOpen = () => container().querySelector('[data-open]')!.getAttribute('data-open') === 'true';

describe('the dialog', () => {
  it('is named by its title and described by its description', () => {
    render(<Harness description="Pick a new name." />);
    const dialog = byRole('dialog')[0];
    expect(document.getElementById(dialog.getAttribute('aria-labelledby')!)?.textContent).toBe('Rename workspace');
    expect(document.getElementById(dialog.getAttribute('aria-describedby')!)?.textContent).toBe('Pick a new name.');
  });

  it('points at no description when it has none', () => {
    render(<Harness />);
    expect(byRole('dialog')[0].hasAttribute('aria-describedby')).toBe(false);
  });

  it('keeps a hidden title as the accessible name', () => {
    render(<Harness titleHidden />);
    const title = document.getElementById(byRole('dialog')[0].getAttribute('aria-labelledby')!)!;
    expect([title.textContent, title.className]).toEqual(['Rename workspace', 'sr-only']);
  });

  it('has a "Close" button only when asked, and it closes the dialog', () => {
    render(<Harness />);
    expect(document.querySelector('[aria-label="Close"]')).toBeNull();
    render(<Harness closeButton />);
    act(() => document.querySelector<HTMLButtonElement>('[aria-label="Close"]')!.click());
    expect(isOpen()).toBe(false);
  });
});
