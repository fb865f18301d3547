// The colour palette of the toolbar and the block menu: the colour names shown capitalised, a swatch labelled
// with the name and what it colours.

import { COLOR_NAMES, type ColorName } from '../schema';

export const capitalised = (name: string): string => name.charAt(0).toUpperCase() + name.slice(1);

/** Swatch label: "Red text", "Yellow background". */
export const swatchLabel = (color: ColorName, what: 'text' | 'background'): string => `${capitalised(color)} ${what}`;

/** A grid of swatch buttons under a title; `choose` is called with the colour. */
export function swatchGrid(title: string, what: 'text' | 'background', choose: (color: ColorName) => void): HTMLElement {
  const section = document.createElement('div');
  section.setAttribute('role', 'group');
  section.setAttribute('aria-label', title);
  const heading = document.createElement('div');
  heading.className = 'editor-menu-title';
  heading.textContent = title;
  const grid = document.createElement('div');
  grid.className = 'color-grid';
  for (const color of COLOR_NAMES) {
    const swatch = document.createElement('button');
    swatch.type = 'button';
    swatch.className = 'color-swatch';
    swatch.dataset.color = color;
    swatch.dataset.what = what;
    swatch.setAttribute('aria-label', swatchLabel(color, what));
    swatch.title = swatchLabel(color, what);
    swatch.textContent = 'A';
    swatch.addEventListener('mousedown', (event) => event.preventDefault());
    swatch.addEventListener('click', () => choose(color));
    grid.appendChild(swatch);
  }
  section.append(heading, grid);
  return section;
}
