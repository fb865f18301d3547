// A happy-dom root for component tests: render inside act, find by role and text, clean up after each test.
import { act, type ReactNode } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach } from 'vitest';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root;
let container: HTMLElement;

export function useTestRoot(): { render(node: ReactNode): void; container(): HTMLElement } {
  beforeEach(() => {
    container = document.createElement('div');
    document.body.appendChild(container);
    root = createRoot(container);
  });
  afterEach(() => {
    act(() => root.unmount());
    container.remove();
    document.body.innerHTML = '';
  });
  return { render: (node) => act(() => root.render(node)), container: () => container };
}

/** Elements of a role anywhere in the document (menus and dialogs render in portals). */
export function byRole(role: string): HTMLElement[] {
  return [...document.querySelectorAll<HTMLElement>(`[role="${role}"]`)];
}

export function byText(role: string, text: string): HTMLElement | undefined {
  return byRole(role).find((element) => element.textContent?.trim() === text);
}

export function press(target: Element, key: string): void {
  act(() => {
    target.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
  });
}
