// The desktop sidebar's docking: docked open, collapsed to the rail, or opened over the content while the pointer
// rests on the rail or the keyboard focus is inside it.
import { createValueStore, type ValueStore } from './value-store';

export type SidebarMode = 'docked' | 'collapsed' | 'hover-expanded';

export const EXPAND_DELAY_MS = 150;
export const COLLAPSE_DELAY_MS = 200;

export interface SidebarController {
  mode: ValueStore<SidebarMode>;
  setDocked(docked: boolean): void;
  toggle(): void;
  pointerEnter(): void;
  pointerLeave(): void;
  focusIn(): void;
  focusOut(): void;
  hold(): () => void;
  dispose(): void;
}

export interface ControllerOptions {
  docked: boolean;
  onDockedChange(docked: boolean): void;
  setTimer?: (callback: () => void, ms: number) => unknown;
  clearTimer?: (handle: unknown) => void;
}

export function createSidebarController(options: ControllerOptions): SidebarController {
  const setTimer = options.setTimer ?? ((callback, ms) => setTimeout(callback, ms));
  const clearTimer = options.clearTimer ?? ((handle) => clearTimeout(handle as ReturnType<typeof setTimeout>));
  const mode = createValueStore<SidebarMode>(options.docked ? 'docked' : 'collapsed');
  let hovering = false;
  let focusInside = false;
  let suppressReopen = false;
  let holds = 0;
  let expandTimer: unknown = null;
  let collapseTimer: unknown = null;

  const cancelExpand = () => {
    if (expandTimer !== null) clearTimer(expandTimer);
    expandTimer = null;
  };
  const cancelCollapse = () => {
    if (collapseTimer !== null) clearTimer(collapseTimer);
    collapseTimer = null;
  };
  const scheduleCollapse = () => {
    cancelCollapse();
    collapseTimer = setTimer(() => {
      collapseTimer = null;
      if (mode.get() === 'hover-expanded' && holds === 0 && !focusInside && !hovering) mode.set('collapsed');
    }, COLLAPSE_DELAY_MS);
  };
  const leave = () => {
    hovering = false;
    suppressReopen = false;
    cancelExpand();
    if (!focusInside && holds === 0) scheduleCollapse();
  };
  const setDocked = (docked: boolean) => {
    cancelExpand();
    cancelCollapse();
    if (docked) mode.set('docked');
    else {
      suppressReopen = hovering;
      focusInside = false;
      mode.set('collapsed');
    }
    options.onDockedChange(docked);
  };

  return {
    mode,
    setDocked,
    toggle: () => setDocked(mode.get() !== 'docked'),
    pointerEnter() {
      hovering = true;
      cancelCollapse();
      if (mode.get() === 'collapsed' && !suppressReopen && expandTimer === null) {
        expandTimer = setTimer(() => {
          expandTimer = null;
          if (mode.get() === 'collapsed') mode.set('hover-expanded');
        }, EXPAND_DELAY_MS);
      }
    },
    pointerLeave: leave,
    focusIn() {
      focusInside = true;
      cancelCollapse();
      if (mode.get() === 'collapsed') mode.set('hover-expanded');
    },
    focusOut() {
      focusInside = false;
      if (holds === 0 && !hovering) scheduleCollapse();
    },
    hold() {
      holds++;
      cancelCollapse();
      let released = false;
      return () => {
        if (released) return;
        released = true;
        holds--;
        leave();
      };
    },
    dispose() {
      cancelExpand();
      cancelCollapse();
    },
  };
}
