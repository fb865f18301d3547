// Queries for kit component tests: menus, dialogs and tooltips render in portals, so they search the whole document.
import { act } from 'react';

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
