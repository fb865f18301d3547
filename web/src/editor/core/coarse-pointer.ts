// Whether the pointer is coarse (touch). The query list is made once: asked on every update and frame, making a
// new one each time costs more than the answer.

let query: MediaQueryList | null | undefined;

export function coarsePointer(): boolean {
  if (query === undefined) query = typeof window !== 'undefined' && typeof window.matchMedia === 'function' ? window.matchMedia('(pointer: coarse)') : null;
  return query?.matches ?? false;
}
