// The canvas side of the agent: applying the canvas operations language and Mermaid diagrams to a page's canvas.
// The local tools run without an agent identity, so every element counts as the person's and every delete asks
// first (the operations language decides what needs consent).
import type * as Y from 'yjs';
import { addCanvasDiagram, DiagramError } from '../canvas/diagram';
import { CanvasOpError, runCanvasOps, MAX_OPS, type ActivityStep as CanvasStep, type EmbedRequest } from '../canvas/ops';
import { getCanvasElement } from '../canvas/surface';
import type { CanvasElement } from '../canvas/element';
import { setNodeMode } from '../documents/tree-changes';
import { markdownToBlocks } from '../editor/convert';
import type { ActivityStep, AgentToolContext, ToolResult } from './agent-context';
import { bypass } from './acting-without-asking';
import { defineTool, refuse, ToolRefusal, type AgentTool } from './agent-tool';
import { anything, choice, flag, list, object, text } from './input-schema';
import { readLocalCanvas } from './canvas-outline';
import { EDIT_WAITS } from './page-tools';
import { changed, editablePage, MAX_INSTRUCTION, quoted, titleOf, userIdOf, withPageDoc } from './workspace-items';

const MAX_ITEMS = 50;
const MAX_ITEM_TEXT = 80;
const MAX_MERMAID = 50000;

export interface CanvasItem {
  id: string;
  type: string;
  text: string;
  madeBy: 'person';
}

export type LocalCanvasOutcome =
  | { ok: true; result: ToolResult }
  | { ok: false; needsConfirm: boolean; error: string; pageTitle: string; items: CanvasItem[] };

const shownText = (element: CanvasElement | null): string => {
  if (!element) return '';
  const fields = element as unknown as Record<string, unknown>;
  const found = ['title', 'text', 'label'].map((key) => fields[key]).find((value) => typeof value === 'string' && value);
  return typeof found === 'string' ? found.slice(0, MAX_ITEM_TEXT) : '';
};

/** The elements the ops would delete, for the person to see before agreeing. */
function deletedItems(doc: Y.Doc, ops: readonly unknown[]): CanvasItem[] {
  const items: CanvasItem[] = [];
  for (const op of ops) {
    if (items.length === MAX_ITEMS) break;
    if (typeof op !== 'object' || op === null) continue;
    const { op: name, id } = op as { op?: unknown; id?: unknown };
    if (name !== 'delete' || typeof id !== 'string') continue;
    const element = getCanvasElement(doc, id);
    items.push({ id, type: element?.type ?? 'element', text: shownText(element), madeBy: 'person' });
  }
  return items;
}

/** The element a view should bring into sight: the first new frame, else the first new element no connector. */
function anchorOf(doc: Y.Doc, created: readonly string[], frames: readonly string[] = []): string | undefined {
  const types = new Map(created.map((id) => [id, getCanvasElement(doc, id)?.type]));
  return frames[0] ?? created.find((id) => types.get(id) === 'frame') ?? created.find((id) => types.get(id) !== 'connector') ?? created[0];
}

/** The canvas_edit record both canvas tools answer; anchorId is what a view should bring into sight. */
function canvasEdit(
  doc: Y.Doc,
  pageId: string,
  title: string,
  summary: string,
  created: string[],
  changedCount: number,
  deletedCount: number,
  frames: readonly string[] = [],
): ToolResult {
  const answer: ToolResult = { ok: true, kind: 'canvas_edit', pageId, title, summary, created: created.length, changed: changedCount, deleted: deletedCount, createdIds: created };
  const anchorId = anchorOf(doc, created, frames);
  if (anchorId) answer.anchorId = anchorId;
  return answer;
}

function report(context: AgentToolContext, pageId: string, steps: readonly ActivityStep[], onChange?: (steps: ActivityStep[]) => void): void {
  if (steps.length === 0) return;
  context.notifyActivity?.(pageId, [...steps]);
  onChange?.([...steps]);
}

/** Applies canvas operations to the page; used by edit_canvas and by the chat's confirmation card. */
export async function applyLocalCanvasOps(
  context: AgentToolContext,
  pageId: string,
  request: { ops: unknown[]; switchToCanvas?: boolean; embedInPage?: EmbedRequest },
  options: { confirm: boolean; onChange?: (steps: ActivityStep[]) => void },
): Promise<LocalCanvasOutcome> {
  let node;
  try {
    node = editablePage(context, pageId);
  } catch (error) {
    if (error instanceof ToolRefusal) return { ok: false, needsConfirm: false, error: error.message, pageTitle: '', items: [] };
    throw error;
  }
  const title = titleOf(node);
  const outcome = await withPageDoc(context, pageId, (doc): LocalCanvasOutcome => {
    const items = deletedItems(doc, request.ops);
    let result;
    try {
      result = runCanvasOps(doc, request.ops, {
        userId: userIdOf(context),
        botId: null,
        confirm: options.confirm,
        embedInPage: request.embedInPage,
        pageId,
        markdownToBlocks: (markdown) => markdownToBlocks(markdown),
      });
    } catch (error) {
      if (!(error instanceof CanvasOpError)) throw error;
      return { ok: false, needsConfirm: error.code === 'CONFIRM_REQUIRED', error: error.message, pageTitle: title, items };
    }
    const steps: ActivityStep[] = [...(result.trace as CanvasStep[])];
    if (result.frameBlockId) steps.push({ k: 'insert', blocks: [result.frameBlockId] });
    report(context, pageId, steps, options.onChange);
    const answer = canvasEdit(doc, pageId, title, result.summary, result.created, result.changed.length, result.deleted.length);
    answer.refs = result.refs;
    if (result.frameBlockId) answer.frameBlockId = result.frameBlockId;
    return { ok: true, result: answer };
  });
  if (!outcome.ok) return outcome;
  if (request.switchToCanvas && node.mode !== 'canvas') setNodeMode(context.indexDoc, pageId, 'canvas');
  return { ok: true, result: await changed(context, outcome.result) };
}

/** Draws a Mermaid flowchart or state diagram on the page's canvas. */
export async function addLocalDiagram(
  context: AgentToolContext,
  pageId: string,
  request: { mermaid: string; place?: unknown },
  onChange?: (steps: ActivityStep[]) => void,
): Promise<ToolResult> {
  let node;
  try {
    node = editablePage(context, pageId);
  } catch (error) {
    if (error instanceof ToolRefusal) return { error: error.message, pageId };
    throw error;
  }
  const title = titleOf(node);
  const drawn = await withPageDoc(context, pageId, (doc) => {
    let result;
    try {
      result = addCanvasDiagram(doc, { mermaid: request.mermaid, place: request.place }, { userId: userIdOf(context) });
    } catch (error) {
      if (error instanceof DiagramError || error instanceof CanvasOpError) return { error: error.message, pageId };
      throw error;
    }
    report(context, pageId, result.trace as CanvasStep[], onChange);
    const answer = canvasEdit(doc, pageId, title, result.summary, result.created, 0, 0, result.frameIds);
    answer.nodeIds = result.nodeIds;
    return answer;
  });
  return 'error' in drawn ? drawn : changed(context, drawn);
}

interface EditCanvasInput {
  pageId: string;
  ops: unknown[];
  switchToCanvas?: boolean;
  embedInPage?: EmbedRequest;
  confirm?: boolean;
  userInstruction?: string;
}

export function canvasTools(context: AgentToolContext): AgentTool[] {
  const editCanvas = defineTool<EditCanvasInput>({
    name: 'edit_canvas',
    description:
      'Change a page\'s canvas with canvas ops (add, connect, setText, style, move, resize, duplicate, delete, arrange), all or nothing. Deletes wait for the person to confirm. embedInPage shows a frame in the page.',
    input: object(
      {
        pageId: text(),
        ops: list(anything(), { min: 1, max: MAX_OPS }),
        switchToCanvas: flag(),
        embedInPage: object({ frame: anything(), after: anything(), caption: anything() }, ['frame']),
        confirm: flag(),
        userInstruction: text({ max: MAX_INSTRUCTION }),
      },
      ['pageId', 'ops'],
    ),
    async run(input) {
      const request = { ops: input.ops, switchToCanvas: input.switchToCanvas, embedInPage: input.embedInPage };
      const first = await applyLocalCanvasOps(context, input.pageId, request, { confirm: false });
      if (first.ok) return first.result;
      if (!first.needsConfirm) refuse(first.error);
      const without = bypass(context, input);
      if (!without) {
        const record: ToolResult = {
          ok: true,
          kind: 'canvas_confirmation',
          requiresConfirmation: true,
          status: 'awaiting_user_confirmation',
          pageId: input.pageId,
          pageTitle: first.pageTitle,
          ops: input.ops,
          items: first.items,
          reason: first.error,
          title: 'Change the canvas of ' + quoted(first.pageTitle),
          message: EDIT_WAITS,
        };
        if (input.switchToCanvas !== undefined) record.switchToCanvas = input.switchToCanvas;
        if (input.embedInPage !== undefined) record.embedInPage = input.embedInPage;
        return record;
      }
      const second = await applyLocalCanvasOps(context, input.pageId, request, { confirm: true });
      if (!second.ok) refuse(second.error);
      return { ...second.result, doneWithoutAsking: without };
    },
  });

  const addDiagram = defineTool<{ pageId: string; mermaid: string; place?: unknown }>({
    name: 'add_diagram',
    description: 'Draw a Mermaid flowchart or state diagram on a page\'s canvas as shapes, frames and connectors.',
    input: object({ pageId: text(), mermaid: text({ min: 1, max: MAX_MERMAID }), place: anything() }, ['pageId', 'mermaid']),
    run: (input) => addLocalDiagram(context, input.pageId, input),
  });

  return [editCanvas, addDiagram];
}

export function canvasReadTool(context: AgentToolContext): AgentTool {
  return defineTool<{ pageId: string; frameId?: string; detail?: 'summary' | 'full'; query?: string }>({
    name: 'read_canvas',
    description:
      'Read a page\'s canvas: an outline, then its elements (ids, boxes, texts, connections) or, for large boards, a summary by frames and regions. Read one frame with frameId, or find elements with query.',
    input: object({ pageId: text(), frameId: text(), detail: choice(['summary', 'full']), query: text({ max: 200 }) }, ['pageId']),
    run: (input) => readLocalCanvas(context, input.pageId, input),
  });
}
