// Whether the page is hidden. A hidden tab may be closed or frozen without warning, so the document manager writes
// at once while hidden instead of waiting for the 150 ms batch.

export interface PageLifecycle {
  isHidden(): boolean;
  /** Called with true when the page is hidden (visibility hidden or page hide) and false when shown again. */
  subscribe(listener: (hidden: boolean) => void): () => void;
}

export function browserPageLifecycle(): PageLifecycle | null {
  if (typeof document === 'undefined' || typeof window === 'undefined') return null;
  return {
    isHidden: () => document.visibilityState === 'hidden',
    subscribe(listener) {
      const onVisibility = () => listener(document.visibilityState === 'hidden');
      const onHide = () => listener(true);
      const onShow = () => listener(document.visibilityState === 'hidden');
      document.addEventListener('visibilitychange', onVisibility);
      window.addEventListener('pagehide', onHide);
      window.addEventListener('pageshow', onShow);
      return () => {
        document.removeEventListener('visibilitychange', onVisibility);
        window.removeEventListener('pagehide', onHide);
        window.removeEventListener('pageshow', onShow);
      };
    },
  };
}
