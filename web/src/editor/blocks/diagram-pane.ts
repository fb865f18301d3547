// The diagram under a Mermaid code block, and its full view: rendered once the pane comes near the visible area,
// again 150 milliseconds after the code stops changing, checked before it is shown, each diagram under ids of its
// own.

import { diagramErrorText, renderDiagram } from './mermaid-renderer';
import { checkSvg } from './svg-guard';

export const DIAGRAM_EMPTY = 'Type a Mermaid diagram';
export const DIAGRAM_UNSAFE = "This diagram can't be shown";
export const FULL_VIEW_HINT = 'Scroll or pinch to zoom, drag to move, Escape to close.';
export const RENDER_DELAY_MS = 150;
export const CLICK_DELAY_MS = 250;

export type DiagramState = 'pending' | 'empty' | 'ready' | 'error' | 'unsafe';

let diagrams = 0;
/** A fresh id prefix; ids of several diagrams never collide. */
export const nextDiagramId = (): string => 'qbm' + (diagrams++).toString(36);

/** Renders and checks one diagram into `target`; the state it ended in. */
export async function drawDiagram(target: HTMLElement, id: string, code: string, current: () => boolean): Promise<DiagramState | null> {
  if (code.trim() === '') {
    target.replaceChildren(Object.assign(document.createElement('div'), { className: 'diagram-message', textContent: DIAGRAM_EMPTY }));
    return 'empty';
  }
  const result = await renderDiagram(id, code);
  if (!current()) return null;
  if ('error' in result) {
    const message = document.createElement('div');
    message.className = 'diagram-message diagram-error';
    message.setAttribute('role', 'alert');
    const icon = Object.assign(document.createElement('span'), { className: 'diagram-error-icon', textContent: '⚠' });
    icon.setAttribute('aria-hidden', 'true');
    message.append(icon, ' ', diagramErrorText(result.error));
    target.replaceChildren(message);
    return 'error';
  }
  const verdict = checkSvg(result.svg);
  if (!verdict.ok) {
    console.warn('[mermaid] diagram rejected by svg-guard: ' + verdict.reason);
    target.replaceChildren(Object.assign(document.createElement('div'), { className: 'diagram-message', textContent: DIAGRAM_UNSAFE }));
    return 'unsafe';
  }
  target.replaceChildren(verdict.svg);
  return 'ready';
}

export interface DiagramPaneHost {
  code(): string;
  editable(): boolean;
  /** "diagram" view: a click waits for a possible double-click. */
  diagramView(): boolean;
  caretToEnd(): void;
}

export class DiagramPane {
  readonly element = document.createElement('div');
  state: DiagramState = 'pending';
  private readonly id = nextDiagramId();
  private renders = 0;
  private shownCode: string | null = null;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private clickTimer: ReturnType<typeof setTimeout> | null = null;
  private visible = false;
  private observer: IntersectionObserver | null = null;

  constructor(private readonly host: DiagramPaneHost) {
    this.element.className = 'diagram-pane';
    this.element.contentEditable = 'false';
    this.element.dataset.state = 'pending';
    this.element.addEventListener('mousedown', (event) => event.preventDefault());
    this.element.addEventListener('click', () => this.click());
    this.element.addEventListener('dblclick', () => {
      if (this.clickTimer) clearTimeout(this.clickTimer);
      this.clickTimer = null;
      if (this.state === 'ready' || this.state === 'error') openFullView(this.host.code());
    });
    if (typeof IntersectionObserver === 'function') {
      this.observer = new IntersectionObserver(
        (entries) => {
          if (!entries.some((entry) => entry.isIntersecting)) return;
          this.visible = true;
          this.observer?.disconnect();
          this.observer = null;
          this.changed();
        },
        { rootMargin: `${window.innerHeight}px 0px` },
      );
      this.observer.observe(this.element);
    } else {
      this.visible = true;
      queueMicrotask(() => this.changed());
    }
  }

  /** The code may have changed: the first render runs at once, later ones once the code rests. */
  changed(): void {
    if (!this.visible) return;
    const code = this.host.code();
    if (code === this.shownCode) return;
    if (this.timer) clearTimeout(this.timer);
    this.timer = null;
    if (this.shownCode === null) {
      void this.render(code);
      return;
    }
    this.timer = setTimeout(() => {
      this.timer = null;
      void this.render(this.host.code());
    }, RENDER_DELAY_MS);
  }

  private async render(code: string): Promise<void> {
    this.shownCode = code;
    const render = ++this.renders;
    const state = await drawDiagram(this.element, this.id, code, () => render === this.renders);
    if (state) {
      this.state = state;
      this.element.dataset.state = state;
    }
  }

  private click(): void {
    if (!this.host.editable()) return;
    if (!this.host.diagramView()) {
      this.host.caretToEnd();
      return;
    }
    if (this.clickTimer) clearTimeout(this.clickTimer);
    this.clickTimer = setTimeout(() => {
      this.clickTimer = null;
      this.host.caretToEnd();
    }, CLICK_DELAY_MS);
  }

  destroy(): void {
    this.observer?.disconnect();
    if (this.timer) clearTimeout(this.timer);
    if (this.clickTimer) clearTimeout(this.clickTimer);
    this.renders++;
  }
}

/** The full view of a diagram: drawn again under its own ids, with pan and zoom; Escape closes it. */
export function openFullView(code: string): HTMLElement {
  const backdrop = document.createElement('div');
  backdrop.className = 'diagram-full-view';
  const dialog = document.createElement('div');
  dialog.setAttribute('role', 'dialog');
  dialog.setAttribute('aria-modal', 'true');
  dialog.setAttribute('aria-label', 'Diagram');
  const hint = document.createElement('p');
  hint.id = nextDiagramId() + 'hint';
  hint.className = 'diagram-full-hint';
  hint.textContent = FULL_VIEW_HINT;
  dialog.setAttribute('aria-describedby', hint.id);
  dialog.tabIndex = -1;
  const stage = document.createElement('div');
  stage.className = 'diagram-full-stage';
  dialog.append(hint, stage);
  backdrop.appendChild(dialog);
  document.body.appendChild(backdrop);
  const previous = document.activeElement as HTMLElement | null;
  let zoom: { destroy(): void } | null = null;
  let open = true;
  const close = (): void => {
    if (!open) return;
    open = false;
    zoom?.destroy();
    backdrop.remove();
    document.removeEventListener('keydown', onKey, true);
    previous?.focus?.();
  };
  const onKey = (event: KeyboardEvent): void => {
    if (event.key !== 'Escape') return;
    event.preventDefault();
    event.stopPropagation();
    close();
  };
  document.addEventListener('keydown', onKey, true);
  backdrop.addEventListener('mousedown', (event) => {
    if (event.target === backdrop) close();
  });
  dialog.focus();
  void drawDiagram(stage, nextDiagramId().replace('qbm', 'qbmf'), code, () => open).then(async (state) => {
    const svg = stage.querySelector('svg');
    if (state !== 'ready' || !svg) return;
    svg.setAttribute('width', '100%');
    svg.setAttribute('height', '100%');
    svg.style.maxWidth = 'none';
    const { default: svgPanZoom } = await import('svg-pan-zoom');
    if (open) zoom = svgPanZoom(svg, { zoomEnabled: true, controlIconsEnabled: false, fit: true, center: true, minZoom: 0.2, maxZoom: 20 });
  });
  return backdrop;
}
