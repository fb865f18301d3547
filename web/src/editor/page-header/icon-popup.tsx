// The icon picker opened from a view the editor draws itself (a callout's icon): a floating panel under the
// button, closed by Escape, a click outside or a pick.

import { createRoot } from 'react-dom/client';
import { IconPicker, type IconPickerProps } from './icon-picker';

export function openIconPopup(anchor: HTMLElement, props: IconPickerProps, onClosed?: () => void): () => void {
  const owner = anchor.ownerDocument;
  const panel = owner.createElement('div');
  panel.className = 'icon-popup z-50 rounded-lg border border-black/10 bg-white p-3 text-sm shadow-lg dark:border-white/10 dark:bg-neutral-900';
  panel.setAttribute('role', 'dialog');
  panel.setAttribute('aria-label', 'Choose an icon');
  panel.style.position = 'fixed';
  // Under the button, or above it when the window has no room below (a callout near the bottom); kept inside the
  // window, and placed again whenever the picker's size changes (its data loads after it opens).
  const place = () => {
    const box = anchor.getBoundingClientRect();
    const view = owner.defaultView;
    const width = panel.offsetWidth;
    const height = panel.offsetHeight;
    const roomBelow = view ? view.innerHeight - box.bottom - 4 : Infinity;
    const top = height > roomBelow && box.top - 4 - height >= 8 ? box.top - 4 - height : box.bottom + 4;
    const left = view && width > 0 ? Math.min(box.left, view.innerWidth - width - 8) : box.left;
    panel.style.left = `${Math.max(8, left)}px`;
    panel.style.top = `${Math.max(8, top)}px`;
  };
  place();
  owner.body.append(panel);
  const ResizeWatch = owner.defaultView?.ResizeObserver;
  const resize = ResizeWatch ? new ResizeWatch(place) : null;
  resize?.observe(panel);
  const root = createRoot(panel);
  let open = true;
  const close = () => {
    if (!open) return;
    open = false;
    onClosed?.();
    owner.removeEventListener('pointerdown', outside, true);
    owner.removeEventListener('keydown', escape, true);
    resize?.disconnect();
    queueMicrotask(() => {
      root.unmount();
      panel.remove();
    });
  };
  const outside = (event: Event) => {
    if (!(event.target instanceof Node) || (!panel.contains(event.target) && !anchor.contains(event.target))) close();
  };
  const escape = (event: KeyboardEvent) => {
    if (event.key !== 'Escape') return;
    event.stopPropagation();
    close();
    anchor.focus();
  };
  owner.addEventListener('pointerdown', outside, true);
  owner.addEventListener('keydown', escape, true);
  root.render(
    <IconPicker
      {...props}
      onPick={(value) => {
        close();
        props.onPick(value);
      }}
      onRemove={
        props.onRemove &&
        (() => {
          close();
          props.onRemove?.();
        })
      }
    />,
  );
  return close;
}
