// Keystroke timing for the benchmarks: from the key event to the frame after it, which is when the change is painted.

let samples: number[] = [];
let listener: ((event: KeyboardEvent) => void) | null = null;

export function startKeyTiming(): void {
  samples = [];
  if (listener) window.removeEventListener('keydown', listener, true);
  listener = () => {
    const t0 = performance.now();
    requestAnimationFrame(() => setTimeout(() => samples.push(performance.now() - t0), 0));
  };
  window.addEventListener('keydown', listener, true);
}

export const keyTimings = (): number[] => samples;
