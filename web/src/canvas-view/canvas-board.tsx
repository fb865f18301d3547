// The canvas screen's board: a page's elements on an endless surface that pans and zooms, with selection,
// moving, resizing, drawing tools, direct text editing and keyboard commands. Every change goes through the
// canvas edits; geometry comes from the canvas scene.
import { useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent as ReactKeyboardEvent, type PointerEvent as ReactPointerEvent } from 'react';
import * as Y from 'yjs';
import {
  addCanvasElements,
  alignCanvasElements,
  changeDrawOrder,
  deleteCanvasElements,
  distributeCanvasElements,
  duplicateCanvasElements,
  moveCanvasElements,
  resizeCanvasElement,
  setCanvasText,
  moveNoteInPage,
  setMeasuredNoteHeight,
  showNoteInPage,
  noteMediaFile,
  turnNoteIntoMedia,
  updateCanvasElements,
} from '../canvas/edits';
import { insertMermaid } from '../canvas/diagram';
import { notesShownInPage } from '../canvas/page-mode-notes';
import { withFrameContents } from '../canvas/edits/move';
import { noteField } from '../canvas/defaults';
import { isAttached, type CanvasElement, type CanvasEnd, type ShapeKind } from '../canvas/element';
import { effectiveBox, union, type Box, type Point } from '../canvas/geometry/box';
import { frameTitleBar, hitTest, marquee } from '../canvas/geometry/hit-test';
import { labelBox } from '../canvas/geometry/label';
import { CanvasScene } from '../canvas/geometry/scene';
import { intersects } from '../canvas/geometry/box';
import { ORIGIN_CANVAS, ORIGIN_CANVAS_MEASURE, ORIGIN_CANVAS_TEXT, PAGE_NOTE_ID, surfaceOf } from '../canvas/names';
import { simplifyStroke } from '../canvas/pen-stroke';
import { createCanvasUndoManager, type CanvasUndo } from '../canvas/undo';
import type { EditorCallbacks } from '../editor/core/editor-context';
import { openImageViewer } from '../ui/image-viewer-request';
import { seedFragment } from '../editor/schema';
import { FileOpenError } from '../files/page-file-services';
import { parseBlobRef } from '../model/blob-ref';
import { ContextMenu } from '../ui/context-menu';
import type { MenuEntry } from '../ui/menu-entries';
import { showNotice } from '../ui/notice';
import { ExportError, exportSelectionImage, setTransparentExport, transparentExport } from './image-export';
import { fitBox, stepIn, stepOut, toWorld, visibleWorld, wheelAction, zoomAbout, type Camera } from './camera';
import { PenOptions, ToolBar, ZoomControls, type PenSettings } from './canvas-chrome';
import { connectorEndAt, makesConnector, strokesErased } from './draw-tools';
import { ElementView, type MediaPlayback } from './element-view';
import { MermaidDialog } from './mermaid-dialog';
import { convertMermaid, diagramPicture } from './mermaid-insert';
import { GlideTracker } from './glide';
import { CanvasActivity, useCanvasActivity } from './canvas-activity';
import { CanvasPeers, useCanvasPresence } from './canvas-presence';
import type { DocPresence } from '../editor/core/doc-presence';
import { BLOCK_WAIT_MS, flashBox, flashNode, FOCUS_GIVE_UP_MS, FOCUS_MAX_ZOOM, FOCUS_PADDING, parseCanvasHash } from './focus';
import { browserImageSize, browserMediaProbe, placeFiles } from './file-intake';
import { isApple } from '../ui/apple-platform';
import { canvasKeyCommand, type CanvasKeyCommand } from './keys';
import { NoteView } from './note-view';
import { handleAt, resizedBox, resizeLimits, type Handle } from './resize';
import { deletePlan, elementName, marqueeSelection, selectionAnnouncement, tabTarget } from './selection';
import { snapMove, SNAP_MARGIN_PX, type Guide } from './snap';
import { StyleBar } from './style-bar';
import { stylePatches, type StyleKey } from './style-model';
import { DEFAULT_FRAME_SIZE, DEFAULT_SHAPE_SIZE, DRAG_START_PX, drawnBox, nextShapeKind, noteBoxAt, textPlaceAt, VIEWING_TOOLS, type CanvasTool } from './tools';
import { prefersReducedMotion, readSavedCamera, useCamera } from './use-camera';
import { useCanvasElements } from './use-canvas-elements';

/** At most this many notes hold a live editor at once; the rest show previews. */
export const LIVE_NOTE_BUDGET = 40;
/** Below this zoom notes show previews. */
export const PREVIEW_ZOOM = 0.35;
const HIT_TOLERANCE_PX = 4;
const NOTE_HEIGHT_STORE_MS = 500;
const REFIT_MS = 1500;
const MAX_SIZE_WAIT_FRAMES = 20;
const MAX_FOCUS_WAIT_FRAMES = 60;

export interface CanvasBoardProps {
  doc: Y.Doc;
  /** Workspace and page ids joined, for the notes' editors. */
  pageKey: string;
  /** Where the camera is kept between visits; null keeps none. */
  cameraKey: string | null;
  pageTitle: string;
  userId: string;
  readOnly: boolean;
  callbacks?: EditorCallbacks;
  /** The server takes images only. */
  imagesOnly?: boolean;
  /** Runs in the desktop host (where a saved picture is "exported"). */
  desktop?: boolean;
  /** The address's hash: a canvas key there brings its element into view. */
  focusHash?: string;
  /** An element the board opens on in place of the saved camera (a frame's preview). */
  focus?: { elementId: string; padding: number; maxZoom: number };
  /** Other people on the page: their pointers and selections are drawn, and this board's are shared. */
  presence?: DocPresence;
}

type Drag =
  | { kind: 'pan'; start: Point; camera: Camera }
  | { kind: 'marquee'; start: Point; end: Point; additive: boolean; before: string[] }
  | { kind: 'move'; ids: string[]; start: Point; startView: Point; box: Box; dx: number; dy: number; moved: boolean; duplicate: boolean; guides: Guide[] }
  | { kind: 'resize'; id: string; handle: Handle; start: Point; from: Box; box: Box; ratio?: number }
  | { kind: 'draw'; tool: 'shape' | 'frame'; start: Point; end: Point }
  | { kind: 'connect'; from: CanvasEnd; start: Point; end: Point; startView: Point; dragging: boolean; to: CanvasEnd | null }
  | { kind: 'pen'; points: number[] }
  | { kind: 'erase'; last: Point; marked: string[] };

const TEXT_FIELD: Partial<Record<CanvasElement['type'], { field: string; label: string }>> = {
  text: { field: 'text', label: 'Text' },
  shape: { field: 'label', label: 'Label' },
  connector: { field: 'label', label: 'Connector label' },
  frame: { field: 'title', label: 'Frame title' },
};

/** The element moved by (dx, dy) for drawing during a drag; a connector's attached ends follow through the scene. */
function shifted(element: CanvasElement, dx: number, dy: number): CanvasElement {
  if (element.type !== 'connector') return { ...element, x: element.x + dx, y: element.y + dy };
  const end = (e: CanvasEnd): CanvasEnd => (isAttached(e) ? e : { x: e.x + dx, y: e.y + dy });
  return { ...element, from: end(element.from), to: end(element.to), route: undefined };
}

const COPY_FAILED = "Couldn't copy the image.";
export const FILE_NOT_HERE = "This file isn't on this device or the server";
export const FILE_NOT_OPENED = 'The file could not be opened.';
const SAVE_FAILED = 'Could not save the file. Try again.';

const OWN_ORIGINS = new Set<unknown>([ORIGIN_CANVAS, ORIGIN_CANVAS_TEXT, ORIGIN_CANVAS_MEASURE]);

const isTyping = (target: EventTarget | null): boolean => {
  const node = target as HTMLElement | null;
  if (!node || typeof node.closest !== 'function') return false;
  return node.tagName === 'INPUT' || node.tagName === 'TEXTAREA' || node.isContentEditable;
};


export function CanvasBoard({ doc, pageKey, cameraKey, pageTitle, userId, readOnly, callbacks, imagesOnly, desktop, focusHash, focus, presence }: CanvasBoardProps) {
  const rootRef = useRef<HTMLDivElement>(null);
  const elements = useCanvasElements(doc);
  const { camera, target, set: setCamera, animate, size } = useCamera(rootRef, cameraKey);
  const [tool, setTool] = useState<CanvasTool>('select');
  const [shapeKind, setShapeKind] = useState<ShapeKind>('rect');
  const [pen, setPen] = useState<PenSettings>({ color: 'default', size: 4, highlighter: false });
  const [selection, setSelection] = useState<string[]>([]);
  const [editing, setEditing] = useState<string | null>(null);
  const [drag, setDrag] = useState<Drag | null>(null);
  const [sizes, setSizes] = useState<ReadonlyMap<string, number>>(new Map());
  const [spaceHeld, setSpaceHeld] = useState(false);
  // One clip plays at a time; the Mermaid dialog is open or not.
  const [playingId, setPlaying] = useState<string | null>(null);
  const [mermaidOpen, setMermaidOpen] = useState(false);
  // Whether the context menu is open: what it offers for a note is read from the note's content only then.
  const [menuOpen, setMenuOpen] = useState(false);
  const undoRef = useRef<CanvasUndo | null>(null);
  const fileInput = useRef<HTMLInputElement>(null);

  useEffect(() => {
    const undo = createCanvasUndoManager(doc);
    undoRef.current = undo;
    return () => {
      undo.destroy();
      if (undoRef.current === undo) undoRef.current = null;
    };
  }, [doc]);
  const newStep = useCallback(() => undoRef.current?.manager.stopCapturing(), []);

  // Positions changed elsewhere glide from the old place; this view's own edits, undo and redo jump.
  const glides = useRef(new GlideTracker());
  const [glideNow, setGlideNow] = useState(0);
  useEffect(() => {
    const surface = surfaceOf(doc);
    let frame = 0;
    const tick = () => {
      setGlideNow(performance.now());
      frame = glides.current.active ? requestAnimationFrame(tick) : 0;
    };
    const observer = (events: Y.YEvent<Y.AbstractType<unknown>>[], transaction: Y.Transaction) => {
      const own = transaction.local && (OWN_ORIGINS.has(transaction.origin) || transaction.origin instanceof Y.UndoManager);
      const jump = own || prefersReducedMotion();
      const now = performance.now();
      for (const event of events) {
        if (!(event instanceof Y.YMapEvent) || event.target === surface || event.path.length !== 1) continue;
        const map = event.target as Y.Map<unknown>;
        if (map.get('type') === 'connector' || (!event.keys.has('x') && !event.keys.has('y'))) continue;
        const id = String(event.path[0]);
        const to = { x: Number(map.get('x')), y: Number(map.get('y')) };
        const old = (key: 'x' | 'y') => (event.keys.get(key)?.oldValue as number | undefined) ?? to[key];
        if (jump) glides.current.jump(id, now);
        else glides.current.record(id, { x: old('x'), y: old('y') }, to, now);
      }
      if (glides.current.active && frame === 0) frame = requestAnimationFrame(tick);
    };
    surface.observeDeep(observer);
    return () => {
      surface.unobserveDeep(observer);
      cancelAnimationFrame(frame);
    };
  }, [doc]);

  // What is drawn: the stored elements, with a running move or resize shown before it is stored, and gliding ones
  // part-way back.
  const shown = useMemo(() => {
    const offsets = glides.current.offsets(glideNow || performance.now());
    const gliding = offsets.size === 0 ? elements : elements.map((e) => (offsets.has(e.id) ? shifted(e, offsets.get(e.id)!.x, offsets.get(e.id)!.y) : e));
    return withDrag(gliding);
  }, [elements, drag, glideNow]); // eslint-disable-line react-hooks/exhaustive-deps
  function withDrag(elements: CanvasElement[]): CanvasElement[] {
    if (drag?.kind === 'move' && drag.moved) {
      const moving = new Set(withFrameContents(elements, drag.ids).map((e) => e.id));
      return elements.map((e) => (moving.has(e.id) ? shifted(e, drag.dx, drag.dy) : e));
    }
    if (drag?.kind === 'resize') return elements.map((e) => (e.id === drag.id ? { ...e, ...drag.box } : e));
    return elements;
  }
  const scene = useMemo(() => new CanvasScene(shown, sizes), [shown, sizes]);
  const byId = useCallback((id: string) => scene.elements.get(id), [scene]);
  const names = useMemo(() => ({ pageTitle, byId }), [pageTitle, byId]);

  // An element that disappears leaves the selection and ends its editing.
  useEffect(() => {
    const present = new Set(elements.map((e) => e.id));
    setSelection((current) => (current.every((id) => present.has(id)) ? current : current.filter((id) => present.has(id))));
    setEditing((current) => (current && !present.has(current) ? null : current));
  }, [elements]);

  const boxOf = useCallback((element: CanvasElement): Box => scene.indexedBox(element.id) ?? effectiveBox(element, sizes), [scene, sizes]);
  const activity = useCanvasActivity();
  const peers = useCanvasPresence(presence, selection);

  // Opening: once the view has a size, the saved camera, else all elements fitted, again while the page note settles.
  const opened = useRef(false);
  const [ready, setReady] = useState(false);
  const sceneRef = useRef(scene);
  sceneRef.current = scene;
  const refitUntil = useRef(0);
  const fitAll = useCallback(
    (animated: boolean) => {
      if (!size) return;
      const box = union(scene.inDrawOrder().map(boxOf));
      const next = fitBox(box, size);
      if (animated) animate(next);
      else setCamera(next);
    },
    [size, scene, boxOf, animate, setCamera],
  );
  useEffect(() => {
    if (opened.current) return;
    let frames = 0;
    let focusFrames = 0;
    let handle = 0;
    const open = () => {
      if (!size && frames++ < MAX_SIZE_WAIT_FRAMES) {
        handle = requestAnimationFrame(open);
        return;
      }
      if (!size) return;
      if (focus) {
        const element = sceneRef.current.elements.get(focus.elementId);
        if (!element && focusFrames++ < MAX_FOCUS_WAIT_FRAMES) {
          handle = requestAnimationFrame(open);
          return;
        }
        opened.current = true;
        setReady(true);
        if (element) setCamera(fitBox(sceneRef.current.indexedBox(element.id) ?? effectiveBox(element), size, { padding: focus.padding, maxZoom: focus.maxZoom }));
        else fitAll(false);
        return;
      }
      opened.current = true;
      setReady(true);
      const saved = readSavedCamera(cameraKey);
      if (saved) setCamera(saved);
      else {
        fitAll(false);
        refitUntil.current = performance.now() + REFIT_MS;
      }
    };
    open();
    return () => cancelAnimationFrame(handle);
    // The focus is read once, on opening.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [size, cameraKey, fitAll, setCamera]);
  // A canvas key in the address: once the board is open, its element animates into view, is selected and flashes
  // (or the note's block, once drawn).
  const layerRef = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const key = parseCanvasHash(focusHash ?? '');
    if (!ready || !key || !size) return;
    const started = performance.now();
    let timer: ReturnType<typeof setTimeout> | undefined;
    const find = () => {
      const element = sceneRef.current.elements.get(key.elementId);
      if (!element) {
        if (performance.now() - started < FOCUS_GIVE_UP_MS) timer = setTimeout(find, 100);
        return;
      }
      const box = sceneRef.current.indexedBox(element.id) ?? effectiveBox(element);
      animate(fitBox(box, size, { padding: FOCUS_PADDING, maxZoom: FOCUS_MAX_ZOOM }));
      setSelection([element.id]);
      const waitedFrom = performance.now();
      const flash = () => {
        const block = key.blockId ? layerRef.current?.querySelector<HTMLElement>(`[data-element-id="${CSS.escape(element.id)}"] [data-id="${CSS.escape(key.blockId)}"]`) : null;
        if (block) return flashNode(block);
        if (key.blockId && performance.now() - waitedFrom < BLOCK_WAIT_MS) {
          timer = setTimeout(flash, 100);
          return;
        }
        if (layerRef.current) flashBox(layerRef.current, box);
      };
      flash();
    };
    find();
    return () => clearTimeout(timer);
    // The camera follows the key once per hash.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [ready, focusHash, size !== null]);

  const pageNoteHeight = sizes.get(PAGE_NOTE_ID);
  useEffect(() => {
    if (opened.current && performance.now() < refitUntil.current) fitAll(false);
    // Only the page note's measured height starts a refit.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [pageNoteHeight]);

  // A note's measured height is shown at once and, while it is being written in, stored a little later.
  const heightTimers = useRef(new Map<string, ReturnType<typeof setTimeout>>());
  const editingRef = useRef(editing);
  editingRef.current = editing;
  const onNoteHeight = useCallback(
    (id: string, h: number) => {
      setSizes((current) => {
        if (current.get(id) === h) return current;
        const next = new Map(current);
        next.set(id, h);
        return next;
      });
      if (readOnly || editingRef.current !== id) return;
      clearTimeout(heightTimers.current.get(id));
      heightTimers.current.set(id, setTimeout(() => setMeasuredNoteHeight(doc, id, h), NOTE_HEIGHT_STORE_MS));
    },
    [doc, readOnly],
  );
  useEffect(() => {
    const timers = heightTimers.current;
    return () => timers.forEach((timer) => clearTimeout(timer));
  }, []);

  const local = (event: { clientX: number; clientY: number }): Point => {
    const rect = rootRef.current!.getBoundingClientRect();
    return { x: event.clientX - rect.left, y: event.clientY - rect.top };
  };
  const centre = (): Point => (size ? { x: size.w / 2, y: size.h / 2 } : { x: 0, y: 0 });

  const zoomTo = (zoom: number) => animate(zoomAbout(target(), zoom, centre()));
  const fitSelection = () => {
    if (!size) return;
    const chosen = scene.inDrawOrder().filter((e) => selection.includes(e.id));
    if (chosen.length === 0) return fitAll(true);
    animate(fitBox(union(chosen.map(boxOf)), size));
  };

  const select = (ids: string[]) => setSelection(ids);
  const endEditing = useCallback(() => {
    setEditing(null);
    rootRef.current?.focus({ preventScroll: true });
  }, []);
  const startEditing = (element: CanvasElement) => {
    if (readOnly) return;
    if (element.type !== 'note' && !TEXT_FIELD[element.type]) return;
    setSelection([element.id]);
    setEditing(element.id);
  };

  // A clip that went away stops playing.
  const playing = playingId !== null && scene.elements.has(playingId) ? playingId : null;
  const play = (id: string): boolean => {
    if (!callbacks?.files) return false;
    setPlaying(id);
    return true;
  };
  const playback = (id: string): MediaPlayback => ({
    playing: playing === id,
    play: () => {
      setSelection([id]);
      play(id);
    },
    failed: (reason) => {
      showNotice(reason === 'missing' ? FILE_NOT_HERE : FILE_NOT_OPENED);
      setPlaying((now) => (now === id ? null : now));
    },
  });

  const insertDiagram = async (text: string): Promise<string | null> => {
    newStep();
    const result = await insertMermaid(doc, text, toWorld(camera, centre()), 'center', {
      readOnly,
      userId,
      convert: convertMermaid,
      prepareImage: diagramPicture({ upload: callbacks?.uploadImage }),
    });
    if (!result.ok) return result.message;
    newStep();
    setTool('select');
    setSelection(result.ids);
    for (const notice of result.notices) showNotice(notice);
    return null;
  };

  const created = (ids: string[], edit: boolean) => {
    newStep();
    setTool('select');
    if (ids.length === 0) return;
    setSelection(ids);
    if (edit) setEditing(ids[0]);
  };

  const add = (input: Parameters<typeof addCanvasElements>[1][number]): string[] => {
    newStep();
    return addCanvasElements(doc, [input], userId);
  };

  const writable = !readOnly;
  const activeTool: CanvasTool = spaceHeld ? 'hand' : tool;

  // Wheel: zoom about the pointer or pan; a wheel over something that scrolls itself is left to it.
  useEffect(() => {
    const node = rootRef.current;
    if (!node) return;
    const onWheel = (event: WheelEvent) => {
      const action = wheelAction(event);
      if (action.kind === 'pan' && scrollsItself(event.target as HTMLElement | null, node, event)) return;
      event.preventDefault();
      const rect = node.getBoundingClientRect();
      const at = { x: event.clientX - rect.left, y: event.clientY - rect.top };
      const now = target();
      if (action.kind === 'zoom') setCamera(zoomAbout(now, now.zoom * action.factor, at));
      else setCamera({ ...now, x: now.x + action.dx, y: now.y + action.dy });
    };
    node.addEventListener('wheel', onWheel, { passive: false });
    return () => node.removeEventListener('wheel', onWheel);
  }, [setCamera, target]);

  // A right click takes the element under it into the selection; over nothing with nothing selected the
  // browser's own menu stays.
  const [menuOff, setMenuOff] = useState(false);
  const onPointerDown = (event: ReactPointerEvent<HTMLDivElement>) => {
    if (event.button === 2) {
      const hit = hitTest(scene, toWorld(camera, local(event)), HIT_TOLERANCE_PX / camera.zoom);
      if (hit && !selection.includes(hit.id)) setSelection([hit.id]);
      setMenuOff(!hit && selection.length === 0);
      return;
    }
    const overChrome = (event.target as HTMLElement).closest('[data-canvas-chrome], [data-canvas-text]');
    if (overChrome) return;
    const view = local(event);
    const world = toWorld(camera, view);
    const zoom = camera.zoom;
    const hit = hitTest(scene, world, HIT_TOLERANCE_PX / zoom);
    if (hit && hit.id === editing) return;
    if (editing) endEditing();
    const capture = () => (event.currentTarget as HTMLElement).setPointerCapture?.(event.pointerId);
    if (event.button === 1 || activeTool === 'hand') {
      capture();
      setDrag({ kind: 'pan', start: view, camera });
      return;
    }
    rootRef.current?.focus({ preventScroll: true });
    if (!writable && activeTool !== 'select') return;
    switch (activeTool) {
      case 'select': {
        if (selection.length === 1 && writable) {
          const only = scene.elements.get(selection[0]);
          if (only) {
            const box = effectiveBox(only, sizes);
            const handle = handleAt(box, resizeLimits(only.type).handles, world, zoom);
            if (handle) {
              capture();
              const ratio = only.type === 'video' && only.naturalW > 0 && only.naturalH > 0 ? only.naturalW / only.naturalH : undefined;
              setDrag({ kind: 'resize', id: only.id, handle, start: world, from: box, box, ratio });
              return;
            }
          }
        }
        if (!hit) {
          capture();
          if (!event.shiftKey) setSelection([]);
          setDrag({ kind: 'marquee', start: world, end: world, additive: event.shiftKey, before: event.shiftKey ? selection : [] });
          return;
        }
        let ids = selection;
        if (event.shiftKey) {
          ids = selection.includes(hit.id) ? selection.filter((id) => id !== hit.id) : [...selection, hit.id];
          setSelection(ids);
          return;
        }
        if (!selection.includes(hit.id)) {
          ids = [hit.id];
          setSelection(ids);
        }
        if (!writable) return;
        capture();
        const box = union(scene.inDrawOrder().filter((e) => ids.includes(e.id)).map(boxOf)) ?? effectiveBox(hit, sizes);
        setDrag({ kind: 'move', ids, start: world, startView: view, box, dx: 0, dy: 0, moved: false, duplicate: event.altKey, guides: [] });
        return;
      }
      case 'note': {
        const box = noteBoxAt(world);
        const ids = add({ type: 'note', x: box.x, y: box.y, w: box.w });
        if (ids[0]) seedFragment(doc.getXmlFragment(noteField(ids[0])));
        created(ids, true);
        return;
      }
      case 'text': {
        const at = textPlaceAt(world);
        created(add({ type: 'text', x: at.x, y: at.y, text: '' }), true);
        return;
      }
      case 'shape':
      case 'frame':
        capture();
        setDrag({ kind: 'draw', tool: activeTool, start: world, end: world });
        return;
      case 'connector': {
        capture();
        setDrag({ kind: 'connect', from: connectorEndAt(scene, world, zoom), start: world, end: world, startView: view, dragging: false, to: null });
        return;
      }
      case 'pen':
        capture();
        setDrag({ kind: 'pen', points: [world.x, world.y, penPressure(event)] });
        return;
      case 'eraser': {
        capture();
        const pens = scene.inDrawOrder().filter((e) => e.type === 'pen');
        setDrag({ kind: 'erase', last: world, marked: strokesErased(pens as never, world, world, zoom) });
        return;
      }
      case 'image':
        fileInput.current?.click();
        return;
    }
  };

  const onPointerMove = (event: ReactPointerEvent<HTMLDivElement>) => {
    peers.pointerAt(toWorld(camera, local(event)));
    if (!drag) return;
    const view = local(event);
    const world = toWorld(camera, view);
    const zoom = camera.zoom;
    switch (drag.kind) {
      case 'pan':
        setCamera({ ...drag.camera, x: drag.camera.x + view.x - drag.start.x, y: drag.camera.y + view.y - drag.start.y });
        return;
      case 'marquee': {
        const rect = normalised(drag.start, world);
        const touched = marquee(scene, rect, 'touch').map((e) => e.id);
        setSelection(marqueeSelection(drag.before, touched, drag.additive));
        setDrag({ ...drag, end: world });
        return;
      }
      case 'move': {
        const travelled = Math.hypot(view.x - drag.startView.x, view.y - drag.startView.y);
        if (!drag.moved && travelled < DRAG_START_PX) return;
        let ids = drag.ids;
        if (!drag.moved && drag.duplicate) {
          newStep();
          ids = duplicateCanvasElements(doc, drag.ids.filter((id) => id !== PAGE_NOTE_ID), userId, { x: 0, y: 0 });
          setSelection(ids);
        }
        const moving = new Set(withFrameContents(elements, ids).map((e) => e.id));
        const reach = visibleWorld(camera, size ?? { w: 0, h: 0 });
        const margin = SNAP_MARGIN_PX / zoom;
        const around = { x: reach.x - margin, y: reach.y - margin, w: reach.w + 2 * margin, h: reach.h + 2 * margin };
        const candidates = elements
          .filter((e) => !moving.has(e.id) && e.type !== 'connector')
          .map((e) => effectiveBox(e, sizes))
          .filter((b) => intersects(b, around));
        const snapping = !(isApple() ? event.metaKey : event.ctrlKey);
        const snapped = snapMove(drag.box, world.x - drag.start.x, world.y - drag.start.y, candidates, zoom, snapping);
        setDrag({ ...drag, ids, moved: true, duplicate: false, dx: snapped.dx, dy: snapped.dy, guides: snapped.guides });
        return;
      }
      case 'resize': {
        const box = resizedBox(scene.elements.get(drag.id)?.type ?? 'shape', drag.from, drag.handle, world.x - drag.start.x, world.y - drag.start.y, event.shiftKey, drag.ratio);
        setDrag({ ...drag, box });
        return;
      }
      case 'draw':
        setDrag({ ...drag, end: world });
        return;
      case 'connect': {
        const dragging = drag.dragging || Math.hypot(view.x - drag.startView.x, view.y - drag.startView.y) >= DRAG_START_PX;
        const exclude = isAttached(drag.from) ? drag.from.id : undefined;
        setDrag({ ...drag, end: world, dragging, to: dragging ? connectorEndAt(scene, world, zoom, exclude) : null });
        return;
      }
      case 'pen': {
        const native = event.nativeEvent;
        const points = [...drag.points];
        const samples = typeof native.getCoalescedEvents === 'function' ? native.getCoalescedEvents() : [];
        for (const sample of samples.length > 0 ? samples : [native]) {
          const p = toWorld(camera, local(sample));
          points.push(p.x, p.y, penPressure(sample));
        }
        setDrag({ kind: 'pen', points });
        return;
      }
      case 'erase': {
        const pens = scene.inDrawOrder().filter((e) => e.type === 'pen');
        const hit = strokesErased(pens as never, drag.last, world, zoom);
        setDrag({ kind: 'erase', last: world, marked: [...new Set([...drag.marked, ...hit])] });
        return;
      }
    }
  };

  const onPointerUp = (event: ReactPointerEvent<HTMLDivElement>) => {
    const finished = drag;
    setDrag(null);
    if (!finished) return;
    const zoom = camera.zoom;
    switch (finished.kind) {
      case 'move':
        if (finished.moved) {
          newStep();
          moveCanvasElements(doc, finished.ids, finished.dx, finished.dy);
        }
        return;
      case 'resize':
        newStep();
        resizeCanvasElement(doc, finished.id, roundBox(finished.box));
        return;
      case 'draw': {
        const size = finished.tool === 'frame' ? DEFAULT_FRAME_SIZE : DEFAULT_SHAPE_SIZE;
        const box = drawnBox(finished.start, finished.end, zoom, event.shiftKey, size);
        if (finished.tool === 'frame') created(add({ type: 'frame', ...box }), true);
        else created(add({ type: 'shape', shape: shapeKind, ...box }), false);
        return;
      }
      case 'connect': {
        if (!finished.dragging || !finished.to) return;
        if (!makesConnector(finished.from, finished.to)) return;
        created(add({ type: 'connector', from: finished.from, to: finished.to }), false);
        return;
      }
      case 'pen': {
        const stroke = simplifyStroke({ points: finished.points, size: pen.size, highlighter: pen.highlighter });
        if (!stroke) return;
        created(add({ type: 'pen', ...stroke, color: pen.color, size: pen.size, ...(pen.highlighter ? { highlighter: true } : {}) }), false);
        return;
      }
      case 'erase':
        if (finished.marked.length > 0) {
          newStep();
          deleteCanvasElements(doc, finished.marked);
          newStep();
        }
        return;
      default:
        return;
    }
  };

  const onDoubleClick = (event: React.MouseEvent<HTMLDivElement>) => {
    if ((event.target as HTMLElement).closest('[data-canvas-chrome], [data-canvas-text]')) return;
    const hit = hitTest(scene, toWorld(camera, local(event)), HIT_TOLERANCE_PX / camera.zoom);
    if (hit && hit.id !== editing) startEditing(hit);
  };

  const chooseTool = (next: CanvasTool) => {
    if (next === 'image') {
      fileInput.current?.click();
      return;
    }
    if (readOnly && !VIEWING_TOOLS.has(next)) return;
    if (next === 'shape' && tool === 'shape') setShapeKind(nextShapeKind(shapeKind));
    setTool(next);
  };

  // The picture as drawn on the board, in the full viewer; deleting there deletes the element.
  const viewImage = (id: string, alt: string): boolean => {
    const img = layerRef.current?.querySelector<HTMLImageElement>(`[data-element-id="${CSS.escape(id)}"] img`);
    if (!img) return false;
    const remove = (key: string) => {
      newStep();
      deleteCanvasElements(doc, [key]);
      newStep();
    };
    openImageViewer({ images: [{ key: id, src: img.src, alt }], index: 0, where: 'canvas', ...(readOnly ? {} : { onDelete: remove }) });
    return true;
  };

  const runCommand = (command: CanvasKeyCommand): boolean => {
    const ids = selection;
    switch (command.kind) {
      case 'zoom-in':
        zoomTo(stepIn(target().zoom));
        return true;
      case 'zoom-out':
        zoomTo(stepOut(target().zoom));
        return true;
      case 'zoom-reset':
        zoomTo(1);
        return true;
      case 'escape':
        if (drag) setDrag(null);
        else if (playing) setPlaying(null);
        else if (editing) endEditing();
        else if (selection.length > 0) setSelection([]);
        else if (tool !== 'select') setTool('select');
        else return false;
        return true;
      case 'fit-selection':
        fitSelection();
        return true;
      case 'undo':
        undoRef.current?.manager.undo();
        return true;
      case 'redo':
        undoRef.current?.manager.redo();
        return true;
      case 'select-all':
        select(elements.map((e) => e.id));
        return true;
      case 'select-next':
      case 'select-previous': {
        const next = tabTarget(elements, ids, command.kind === 'select-previous');
        if (!next) return false;
        select([next]);
        const element = scene.elements.get(next);
        if (element && size) {
          const box = boxOf(element);
          const seen = visibleWorld(target(), size);
          if (!intersects(box, seen)) animate(fitBox(box, size, { padding: 96, maxZoom: Math.max(1, target().zoom) }));
        }
        return true;
      }
      case 'open': {
        const element = ids.length === 1 ? scene.elements.get(ids[0]) : undefined;
        if (element?.type === 'video' || element?.type === 'audio') return play(element.id);
        return element?.type === 'image' ? viewImage(element.id, element.alt) : false;
      }
      case 'duplicate': {
        newStep();
        const copies = duplicateCanvasElements(doc, ids.filter((id) => id !== PAGE_NOTE_ID), userId);
        if (copies.length > 0) select(copies);
        return true;
      }
      case 'order':
        newStep();
        changeDrawOrder(doc, ids, command.move);
        return true;
      case 'align':
        if (ids.length < 2) return true;
        newStep();
        alignCanvasElements(doc, ids, command.edge);
        return true;
      case 'distribute':
        if (ids.length < 3) return true;
        newStep();
        distributeCanvasElements(doc, ids, command.axis);
        return true;
      case 'delete': {
        const plan = deletePlan(ids);
        if (plan.notice) showNotice(plan.notice);
        if (plan.ids.length > 0) {
          newStep();
          deleteCanvasElements(doc, plan.ids);
          newStep();
        }
        setSelection(ids.filter((id) => !plan.ids.includes(id)));
        if (editing && plan.ids.includes(editing)) setEditing(null);
        return true;
      }
      case 'enter': {
        const element = ids.length === 1 ? scene.elements.get(ids[0]) : undefined;
        if (!element) return false;
        if (element.type === 'image') return viewImage(element.id, element.alt);
        if (element.type === 'video' || element.type === 'audio') return play(element.id);
        startEditing(element);
        return true;
      }
      case 'nudge':
        if (ids.length === 0) return false;
        moveCanvasElements(doc, ids, command.dx, command.dy);
        return true;
      case 'tool':
        chooseTool(command.tool);
        return true;
    }
  };

  const onKeyDown = (event: ReactKeyboardEvent<HTMLDivElement>) => {
    const typing = isTyping(event.target);
    const inCanvasText = typing && (event.target as HTMLElement).closest('[data-canvas-text]') !== null;
    const command = canvasKeyCommand(event, { apple: isApple(), typing, typingInCanvasText: inCanvasText, readOnly });
    if (!typing && event.key === ' ' && !event.repeat) setSpaceHeld(true);
    if (!command) return;
    // A note's block editor keeps its own undo and Escape until editing ends.
    if (typing && !inCanvasText && command.kind === 'escape' && editing) {
      event.preventDefault();
      endEditing();
      return;
    }
    if (runCommand(command)) {
      event.preventDefault();
      event.stopPropagation();
    }
  };
  const onKeyUp = (event: ReactKeyboardEvent<HTMLDivElement>) => {
    if (event.key === ' ') setSpaceHeld(false);
  };

  const intake = useMemo(
    () => ({
      uploadImage: callbacks?.uploadImage,
      uploadFile: imagesOnly ? undefined : callbacks?.uploadFile,
      measureImage: browserImageSize,
      probeMedia: browserMediaProbe,
      notify: (message: string) => showNotice(message),
      newStep,
    }),
    [callbacks, imagesOnly, newStep],
  );
  const takeFiles = async (files: File[], at: Point) => {
    if (readOnly || files.length === 0) return;
    const ids = await placeFiles(doc, files, at, userId, intake);
    if (ids.length > 0) setSelection(ids);
  };

  // Rendering: the elements near the view (grown by its larger side) and the selection.
  const visible = useMemo(() => {
    if (!size) return scene.inDrawOrder();
    const seen = visibleWorld(camera, size);
    const grow = Math.max(seen.w, seen.h);
    const area = { x: seen.x - grow, y: seen.y - grow, w: seen.w + 2 * grow, h: seen.h + 2 * grow };
    const near = new Set(scene.query(area));
    return scene.inDrawOrder().filter((e) => near.has(e.id) || selection.includes(e.id));
  }, [scene, camera, size, selection]);
  const liveNotes = useMemo(() => {
    if (camera.zoom < PREVIEW_ZOOM || !size) return new Set<string>();
    const mid = toWorld(camera, { x: size.w / 2, y: size.h / 2 });
    const notes = visible.filter((e) => e.type === 'note');
    const distance = (e: CanvasElement) => (selection.includes(e.id) ? -1 : Math.hypot(e.x + e.w / 2 - mid.x, e.y + e.h / 2 - mid.y));
    return new Set(notes.sort((a, b) => distance(a) - distance(b)).slice(0, LIVE_NOTE_BUDGET).map((e) => e.id));
  }, [visible, camera, size, selection]);

  const runExport = async (mode: 'copy' | 'download') => {
    let outcome;
    try {
      outcome = await exportSelectionImage(
        { doc, elements, selection, sizes, names, boxOf, watchBlob: callbacks?.files?.watchBlob, devicePixelRatio: window.devicePixelRatio || 1 },
        () => showNotice('Preparing image...'),
      );
    } catch (error) {
      showNotice(error instanceof ExportError ? error.message : mode === 'copy' ? COPY_FAILED : SAVE_FAILED);
      return;
    }
    const told = (message: string) => showNotice(outcome.details ? `${message}. ${outcome.details}` : message);
    if (mode === 'copy') {
      try {
        await navigator.clipboard.write([new ClipboardItem({ 'image/png': outcome.blob })]);
      } catch {
        showNotice(COPY_FAILED);
        return;
      }
      told('Copied as image');
      return;
    }
    try {
      if (!callbacks?.saveFile) throw new Error('No save');
      await callbacks.saveFile(outcome.blob, outcome.name);
    } catch {
      showNotice(SAVE_FAILED);
      return;
    }
    told(desktop ? 'Image exported' : 'Image saved');
  };
  // Notes shown in page mode sit below the page body there, in an order of their own.
  const noteMenu = (id: string, shown: boolean): MenuEntry[] => {
    const order = notesShownInPage(doc).map((n) => n.id);
    const at = order.indexOf(id);
    const step = (run: () => void) => () => {
      newStep();
      run();
      newStep();
    };
    return [
      { label: shown ? 'Hide from page' : 'Show in page', onSelect: step(() => showNoteInPage(doc, id, !shown)) },
      { label: 'Move up in page', disabled: !shown || at <= 0, onSelect: step(() => moveNoteInPage(doc, id, 'up')) },
      { label: 'Move down in page', disabled: !shown || at < 0 || at >= order.length - 1, onSelect: step(() => moveNoteInPage(doc, id, 'down')) },
    ];
  };
  // A clip's stored file: saved as a download, or its file id copied.
  const mediaMenu = (src: string, name: string): MenuEntry[] => [
    {
      label: 'Download',
      disabled: !callbacks?.files,
      onSelect: () =>
        void callbacks?.files?.openFile(src, name, 'open').catch((error: unknown) => {
          if (error instanceof FileOpenError && error.code === 'handled') return;
          showNotice(error instanceof FileOpenError && error.code === 'missing' ? FILE_NOT_HERE : FILE_NOT_OPENED);
        }),
    },
    {
      label: 'Copy file ID',
      onSelect: () => {
        const id = parseBlobRef(src)?.hash ?? '';
        navigator.clipboard.writeText(id).then(
          () => showNotice('Copied'),
          () => showNotice("Couldn't copy the file ID"),
        );
      },
    },
  ];
  const menuEntries = (): MenuEntry[] => {
    const entries: MenuEntry[] = [];
    if (writable && selection.length > 0) {
      entries.push(
        { label: 'Duplicate', onSelect: () => runCommand({ kind: 'duplicate' }) },
        { label: 'Bring to front', onSelect: () => runCommand({ kind: 'order', move: 'front' }) },
        { label: 'Send to back', onSelect: () => runCommand({ kind: 'order', move: 'back' }) },
        { label: 'Delete', destructive: true, onSelect: () => runCommand({ kind: 'delete' }) },
        { kind: 'separator' },
      );
    }
    const media = selection.length === 1 ? elements.find((e) => e.id === selection[0] && (e.type === 'video' || e.type === 'audio')) : undefined;
    if (media && (media.type === 'video' || media.type === 'audio')) {
      entries.push({ kind: 'submenu', label: media.type === 'video' ? 'Video menu' : 'Audio menu', entries: mediaMenu(media.src, media.name) }, { kind: 'separator' });
    }
    const note = selection.length === 1 ? elements.find((e) => e.id === selection[0] && e.type === 'note' && e.id !== PAGE_NOTE_ID) : undefined;
    if (writable && note?.type === 'note') entries.push({ kind: 'submenu', label: 'Note in page mode', entries: noteMenu(note.id, note.showInPage === true) }, { kind: 'separator' });
    const clip = menuOpen && writable && note?.type === 'note' ? noteMediaFile(doc, note.id) : null;
    if (clip && note?.type === 'note') {
      entries.push(
        {
          label: clip.kind === 'video' ? 'Turn into video' : 'Turn into audio',
          hint: note.showInPage ? 'Leaves page mode' : undefined,
          onSelect: () => {
            if (editing === note.id) setEditing(null);
            newStep();
            turnNoteIntoMedia(doc, note.id, userId);
            newStep();
          },
        },
        { kind: 'separator' },
      );
    }
    entries.push(
      { label: 'Copy as image', onSelect: () => void runExport('copy') },
      { label: 'Download as image', onSelect: () => void runExport('download') },
      { kind: 'checkbox', label: 'Transparent background', checked: transparentExport(), onCheckedChange: (on) => setTransparentExport(on) },
    );
    return entries;
  };

  const restyle = (key: StyleKey, value: unknown) => {
    const chosen = elements.filter((e) => selection.includes(e.id));
    // One edit per stored field; they close into one undo step together.
    newStep();
    for (const { ids, patch } of stylePatches(chosen, key, value)) updateCanvasElements(doc, ids, patch);
    newStep();
  };
  const selectedElements = elements.filter((e) => selection.includes(e.id));

  const editingElement = editing ? scene.elements.get(editing) : undefined;
  const selectedOne = selection.length === 1 && !drag ? scene.elements.get(selection[0]) : undefined;
  const announcement = selectionAnnouncement(selection, names);

  return (
    <div className="relative h-full w-full overflow-hidden" data-canvas-board="" data-zoom={camera.zoom}>
      <ContextMenu entries={menuEntries()} disabled={menuOff} onOpenChange={setMenuOpen}>
        <div
          ref={rootRef}
          role="application"
          aria-label="Canvas"
          aria-roledescription="canvas"
          tabIndex={0}
          className="absolute inset-0 touch-none select-none outline-none"
          style={{ cursor: activeTool === 'hand' ? (drag?.kind === 'pan' ? 'grabbing' : 'grab') : activeTool === 'select' ? 'default' : 'crosshair', backgroundColor: 'var(--canvas-background, rgb(127 127 127 / 0.04))' }}
          onPointerDown={onPointerDown}
          onPointerMove={onPointerMove}
          onPointerUp={onPointerUp}
          onPointerCancel={() => setDrag(null)}
          onPointerLeave={() => peers.pointerAt(null)}
          onDoubleClick={onDoubleClick}
          onKeyDown={onKeyDown}
          onKeyUp={onKeyUp}
          onDragOver={(event) => {
            if (!readOnly && event.dataTransfer.types.includes('Files')) event.preventDefault();
          }}
          onDrop={(event) => {
            if (readOnly || event.dataTransfer.files.length === 0) return;
            event.preventDefault();
            void takeFiles([...event.dataTransfer.files], toWorld(camera, local(event)));
          }}
          onPaste={(event) => {
            if (isTyping(event.target) || event.clipboardData.files.length === 0) return;
            event.preventDefault();
            void takeFiles([...event.clipboardData.files], toWorld(camera, centre()));
          }}
        >
          <div
            ref={layerRef}
          data-canvas-layer=""
            style={{ position: 'absolute', left: 0, top: 0, transformOrigin: '0 0', transform: `translate(${camera.x}px, ${camera.y}px) scale(${camera.zoom})` }}
          >
            {visible.map((element) =>
              element.type === 'note' ? (
                <NoteView
                  key={element.id}
                  doc={doc}
                  note={element}
                  name={elementName(element, names)}
                  pageKey={pageKey}
                  pageTitle={element.id === PAGE_NOTE_ID ? pageTitle : undefined}
                  live={liveNotes.has(element.id)}
                  editing={editing === element.id}
                  selected={selection.includes(element.id)}
                  readOnly={readOnly}
                  callbacks={callbacks}
                  onHeight={onNoteHeight}
                />
              ) : (
                <ElementView
                  key={element.id}
                  element={element}
                  scene={scene}
                  name={elementName(element, names)}
                  selected={selection.includes(element.id)}
                  editingText={editing === element.id}
                  erasing={drag?.kind === 'erase' && drag.marked.includes(element.id)}
                  watchBlob={callbacks?.files?.watchBlob}
                  media={element.type === 'video' || element.type === 'audio' ? playback(element.id) : undefined}
                />
              ),
            )}
            <Overlays scene={scene} selection={selection} zoom={camera.zoom} drag={drag} selectedOne={selectedOne} sizes={sizes} boxOf={boxOf} shapeKind={shapeKind} pen={pen} />
            <CanvasActivity shown={activity} boxOf={(id) => (byId(id) ? boxOf(byId(id)!) : undefined)} />
            <CanvasPeers presence={peers} zoom={camera.zoom} boxOf={(id) => (byId(id) ? boxOf(byId(id)!) : undefined)} />
            {editingElement && TEXT_FIELD[editingElement.type] && (
              <TextField key={editingElement.id} doc={doc} element={editingElement} scene={scene} onEnd={endEditing} />
            )}
          </div>
        </div>
      </ContextMenu>
      {writable && selectedElements.length > 0 && !drag && (
        <div className="pointer-events-none absolute inset-x-0 top-3 flex justify-center px-3" data-canvas-chrome="">
          <StyleBar
            elements={selectedElements}
            apple={isApple()}
            onStyle={restyle}
            onResetRoute={() => {
              newStep();
              updateCanvasElements(doc, selectedElements.filter((e) => e.type === 'connector').map((e) => e.id), { route: undefined });
            }}
            onAlign={(edge) => runCommand({ kind: 'align', edge })}
            onDistribute={(axis) => runCommand({ kind: 'distribute', axis })}
          />
        </div>
      )}
      <div className="pointer-events-none absolute inset-x-0 bottom-3 flex items-end justify-center gap-2" data-canvas-chrome="">
        <div className="flex flex-col items-center gap-2">
          {tool === 'pen' && !readOnly && <PenOptions pen={pen} onChange={setPen} />}
          <ToolBar tool={activeTool} shapeKind={shapeKind} readOnly={readOnly} takesMedia={!imagesOnly && Boolean(callbacks?.uploadFile)} onTool={chooseTool} onMermaid={readOnly ? undefined : () => setMermaidOpen(true)} />
        </div>
      </div>
      <div className="pointer-events-none absolute bottom-3 right-3" data-canvas-chrome="">
        <ZoomControls
          zoom={camera.zoom}
          onFitAll={() => fitAll(true)}
          onFitSelection={fitSelection}
          onZoomIn={() => zoomTo(stepIn(target().zoom))}
          onZoomOut={() => zoomTo(stepOut(target().zoom))}
          onZoomTo={zoomTo}
        />
      </div>
      <input
        ref={fileInput}
        type="file"
        multiple
        hidden
        aria-hidden="true"
        tabIndex={-1}
        accept={imagesOnly || !callbacks?.uploadFile ? 'image/*' : 'image/*,video/*,audio/*'}
        onChange={(event) => {
          const files = [...(event.target.files ?? [])];
          event.target.value = '';
          setTool('select');
          void takeFiles(files, toWorld(camera, centre()));
        }}
      />
      <div role="status" aria-live="polite" className="sr-only">
        {announcement}
      </div>
      {mermaidOpen && (
        <MermaidDialog
          onInsert={insertDiagram}
          onClose={() => {
            setMermaidOpen(false);
            rootRef.current?.focus({ preventScroll: true });
          }}
        />
      )}
    </div>
  );
}

function penPressure(event: { pointerType?: string; pressure?: number }): number {
  if (event.pointerType === 'mouse') return 0.5;
  const pressure = event.pressure ?? 0;
  return pressure > 0 ? Math.min(1, pressure) : 0.5;
}

const normalised = (a: Point, b: Point): Box => ({ x: Math.min(a.x, b.x), y: Math.min(a.y, b.y), w: Math.abs(b.x - a.x), h: Math.abs(b.y - a.y) });

const roundBox = (box: Box): Box => ({ x: Math.round(box.x), y: Math.round(box.y), w: Math.round(box.w), h: Math.round(box.h) });

/** Whether an element between the target and the board scrolls along the wheel's main direction. */
function scrollsItself(target: HTMLElement | null, board: HTMLElement, event: WheelEvent): boolean {
  const vertical = Math.abs(event.deltaY) >= Math.abs(event.deltaX);
  for (let node = target; node && node !== board; node = node.parentElement) {
    const style = getComputedStyle(node);
    const overflow = vertical ? style.overflowY : style.overflowX;
    if (overflow !== 'auto' && overflow !== 'scroll') continue;
    if (vertical ? node.scrollHeight > node.clientHeight : node.scrollWidth > node.clientWidth) return true;
  }
  return false;
}

interface OverlayProps {
  scene: CanvasScene;
  selection: string[];
  zoom: number;
  drag: Drag | null;
  selectedOne: CanvasElement | undefined;
  sizes: ReadonlyMap<string, number>;
  boxOf(element: CanvasElement): Box;
  shapeKind: ShapeKind;
  pen: PenSettings;
}

/** Selection outlines, handles, guides, the marquee and drafts, drawn over the elements. */
function Overlays({ scene, selection, zoom, drag, selectedOne, sizes, boxOf, pen }: OverlayProps) {
  const px = 1 / zoom;
  const outline = (box: Box, key: string) => (
    <div key={key} data-selection-outline="" className="pointer-events-none absolute" style={{ left: box.x - 2 * px, top: box.y - 2 * px, width: box.w + 4 * px, height: box.h + 4 * px, border: `${1.5 * px}px solid rgb(59 130 246)`, borderRadius: 4 * px }} />
  );
  const handles = selectedOne ? resizeLimits(selectedOne.type).handles : [];
  const selectedBox = selectedOne ? effectiveBox(selectedOne, sizes) : null;
  return (
    <>
      {selection.map((id) => {
        const element = scene.elements.get(id);
        return element ? outline(boxOf(element), id) : null;
      })}
      {selectedBox &&
        handles.map((handle) => {
          const x = handle.includes('w') ? selectedBox.x : handle.includes('e') ? selectedBox.x + selectedBox.w : selectedBox.x + selectedBox.w / 2;
          const y = handle.includes('n') ? selectedBox.y : handle.includes('s') ? selectedBox.y + selectedBox.h : selectedBox.y + selectedBox.h / 2;
          return (
            <div
              key={handle}
              data-handle={handle}
              className="pointer-events-none absolute border border-blue-500 bg-white"
              style={{ left: x - 4 * px, top: y - 4 * px, width: 8 * px, height: 8 * px, borderWidth: px, borderRadius: 2 * px }}
            />
          );
        })}
      {drag?.kind === 'move' &&
        drag.guides.map((guide, i) => (
          <div
            key={i}
            data-snap-guide=""
            className="pointer-events-none absolute bg-pink-500"
            style={guide.axis === 'x' ? { left: guide.at - px / 2, top: guide.from, width: px, height: guide.to - guide.from } : { top: guide.at - px / 2, left: guide.from, height: px, width: guide.to - guide.from }}
          />
        ))}
      {drag?.kind === 'marquee' && (
        <div data-marquee="" className="pointer-events-none absolute border-blue-500 bg-blue-500/10" style={{ ...boxStyle(normalised(drag.start, drag.end)), borderWidth: px }} />
      )}
      {drag?.kind === 'draw' && (
        <div className="pointer-events-none absolute border-dashed border-blue-500" style={{ ...boxStyle(normalised(drag.start, drag.end)), borderWidth: px }} />
      )}
      {drag?.kind === 'connect' && drag.dragging && (
        <svg className="pointer-events-none absolute overflow-visible" style={{ left: 0, top: 0 }} width={1} height={1}>
          <line x1={drag.start.x} y1={drag.start.y} x2={drag.end.x} y2={drag.end.y} stroke="rgb(59 130 246)" strokeWidth={2 * px} />
          {drag.to && isAttached(drag.to) && (() => {
            const target = scene.elements.get(drag.to.id);
            if (!target) return null;
            const box = drag.to.side ? sideBox(effectiveBox(target, sizes), drag.to.side, px) : effectiveBox(target, sizes);
            return <rect x={box.x} y={box.y} width={box.w} height={box.h} fill="rgb(59 130 246 / 0.15)" stroke="rgb(59 130 246)" strokeWidth={px} />;
          })()}
        </svg>
      )}
      {drag?.kind === 'pen' && (
        <svg className="pointer-events-none absolute overflow-visible" style={{ left: 0, top: 0, opacity: pen.highlighter ? 0.4 : 1 }} width={1} height={1}>
          <polyline points={previewPoints(drag.points)} fill="none" stroke="currentColor" strokeWidth={pen.size * (pen.highlighter ? 3 : 1)} strokeLinecap="round" strokeLinejoin="round" />
        </svg>
      )}
    </>
  );
}

const boxStyle = (box: Box) => ({ left: box.x, top: box.y, width: box.w, height: box.h });

function sideBox(box: Box, side: string, px: number): Box {
  const t = 6 * px;
  if (side === 'top') return { x: box.x, y: box.y - t / 2, w: box.w, h: t };
  if (side === 'bottom') return { x: box.x, y: box.y + box.h - t / 2, w: box.w, h: t };
  if (side === 'left') return { x: box.x - t / 2, y: box.y, w: t, h: box.h };
  return { x: box.x + box.w - t / 2, y: box.y, w: t, h: box.h };
}

const PREVIEW_POINTS = 400;

/** The live pen preview, thinned out evenly above 400 points. */
function previewPoints(points: readonly number[]): string {
  const count = Math.floor(points.length / 3);
  const step = Math.max(1, Math.ceil(count / PREVIEW_POINTS));
  const out: string[] = [];
  for (let i = 0; i < count; i += step) out.push(`${points[3 * i]},${points[3 * i + 1]}`);
  if (count > 0 && (count - 1) % step !== 0) out.push(`${points[3 * (count - 1)]},${points[3 * (count - 1) + 1]}`);
  return out.join(' ');
}

/** The plain text field over an element whose text is being edited. */
function TextField({ doc, element, scene, onEnd }: { doc: Y.Doc; element: CanvasElement; scene: CanvasScene; onEnd(): void }) {
  const spec = TEXT_FIELD[element.type]!;
  const value = element.type === 'text' ? element.text : element.type === 'frame' ? element.title : element.type === 'shape' || element.type === 'connector' ? element.label : '';
  const ref = useRef<HTMLTextAreaElement & HTMLInputElement>(null);
  useEffect(() => {
    const field = ref.current;
    if (!field) return;
    field.focus({ preventScroll: true });
    if (element.type === 'frame') field.select();
    else field.setSelectionRange(field.value.length, field.value.length);
    // Only on entry.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  const box = placeOf(element, scene);
  const onKeyDown = (event: ReactKeyboardEvent<HTMLTextAreaElement | HTMLInputElement>) => {
    if (event.nativeEvent.isComposing) return;
    const mod = isApple() ? event.metaKey : event.ctrlKey;
    if (event.key === 'Escape' || (event.key === 'Enter' && (mod || element.type === 'frame'))) {
      event.preventDefault();
      event.stopPropagation();
      onEnd();
    }
  };
  const common = {
    ref,
    'aria-label': spec.label,
    'data-canvas-text': '',
    value,
    onChange: (event: { target: { value: string } }) => setCanvasText(doc, element.id, spec.field, event.target.value),
    onKeyDown,
    onBlur: onEnd,
    className: 'absolute resize-none rounded border border-blue-500 bg-white/90 p-1 outline-none dark:bg-neutral-900/90',
    style: { left: box.x, top: box.y, width: Math.max(box.w, 40), height: Math.max(box.h, 28), whiteSpace: element.type === 'connector' ? ('pre' as const) : undefined },
  };
  return element.type === 'frame' ? <input {...common} type="text" /> : <textarea {...common} wrap={element.type === 'connector' ? 'off' : undefined} />;
}

function placeOf(element: CanvasElement, scene: CanvasScene): Box {
  if (element.type === 'frame') return frameTitleBar(element);
  if (element.type === 'connector') {
    const path = scene.pathOf(element.id);
    const label = path ? labelBox(path, element.label || ' ', element.labelSize, element.labelPos, scene.measure) : null;
    if (label) return label;
    const mid = path ? path.points[Math.floor(path.points.length / 2)] : { x: element.x, y: element.y };
    return { x: mid.x - 60, y: mid.y - 14, w: 120, h: 28 };
  }
  return effectiveBox(element);
}
