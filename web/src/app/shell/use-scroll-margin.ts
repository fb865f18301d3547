// Where a virtual list starts inside the screen's scrolling element, so the virtualiser counts the header and the
// toolbar above the list. Measured after every render: what sits above the list can change height at any time.
import { useLayoutEffect, useState, type RefObject } from 'react';

export function useScrollMargin(virtual: boolean, scroller: HTMLElement | null, list: RefObject<HTMLElement | null>): number {
  const [scrollMargin, setScrollMargin] = useState(0);
  useLayoutEffect(() => {
    const element = list.current;
    if (!virtual || !scroller || !element) return;
    const margin = element.getBoundingClientRect().top - scroller.getBoundingClientRect().top + scroller.scrollTop;
    if (Math.abs(margin - scrollMargin) > 0.5) setScrollMargin(margin);
  });
  return scrollMargin;
}
