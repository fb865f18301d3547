// What the agent is doing on a page, told to the page's viewers: here in this tab, and to other people over the sync
// connection's stateless document messages. The message is JSON text:
//
//   {v: 1, t: "agent-activity", key, label, steps}
//
// key: 1 to 64 characters ("chat:" and the person's user id); label: the actor's display name, at most 30
// characters; steps: 1 to 64, each {k, ids} for canvas elements ("add", "move", "resize", "style", "text",
// "connect", "arrange"), {k: "delete", ids, rects} with one [x, y, w, h] box per id, {k: "insert" | "change",
// blocks} or {k: "remove", blocks, after} for page blocks. Ids are 1 to 64 characters; the items (ids, blocks, and
// delete pairs) number at most 200 in all; the text is at most 8192 characters and 8192 bytes of UTF-8. A reader
// drops steps and ids it cannot read and refuses a message over the limits whole.
import { formatDocName } from '../model/doc-name';
import type { ActivityStep } from './agent-context';

export interface AgentActivityMessage {
  v: 1;
  t: 'agent-activity';
  key: string;
  label: string;
  steps: ActivityStep[];
}

const MAX_TEXT = 8192;
const MAX_KEY = 64;
const MAX_LABEL = 30;
const MAX_STEPS = 64;
const MAX_ITEMS = 200;
const MAX_ID = 64;
const ELEMENT_KINDS = new Set(['add', 'move', 'resize', 'style', 'text', 'connect', 'arrange']);
export const CHAT_LABEL = 'Norvane AI';

const encoder = new TextEncoder();
const byteLength = (text: string) => encoder.encode(text).length;
const isId = (value: unknown): value is string => typeof value === 'string' && value.length >= 1 && value.length <= MAX_ID;
const isBox = (value: unknown): value is [number, number, number, number] =>
  Array.isArray(value) && value.length === 4 && value.every((n) => typeof n === 'number' && Number.isFinite(n)) && value[2] >= 0 && value[3] >= 0;

export function sanitiseLabel(label: string): string {
  // eslint-disable-next-line no-control-regex
  const clean = label.replace(/[\u0000-\u001f\u007f-\u009f]/g, ' ').replace(/\s+/g, ' ').trim();
  return clean.length > MAX_LABEL ? clean.slice(0, MAX_LABEL - 1) + '…' : clean;
}

const itemsOf = (step: ActivityStep) => ('blocks' in step ? step.blocks.length : step.ids.length);
const countItems = (steps: readonly ActivityStep[]) => steps.reduce((sum, step) => sum + itemsOf(step), 0);

function joinable(a: ActivityStep, b: ActivityStep): boolean {
  if (a.k !== b.k) return false;
  return a.k !== 'remove' || (b.k === 'remove' && a.after === b.after);
}

function joined(a: ActivityStep, b: ActivityStep): ActivityStep {
  if (a.k === 'delete' && b.k === 'delete') return { k: 'delete', ids: [...a.ids, ...b.ids], rects: [...a.rects, ...b.rects] };
  if ('blocks' in a && 'blocks' in b) return { ...a, blocks: [...a.blocks, ...b.blocks] };
  return { ...a, ids: [...(a as { ids: string[] }).ids, ...(b as { ids: string[] }).ids] } as ActivityStep;
}

function withoutLastItem(step: ActivityStep): ActivityStep {
  if (step.k === 'delete') return { k: 'delete', ids: step.ids.slice(0, -1), rects: step.rects.slice(0, -1) };
  if ('blocks' in step) return { ...step, blocks: step.blocks.slice(0, -1) };
  return { ...step, ids: step.ids.slice(0, -1) };
}

/** The size of a message of these steps with the longest key and label there can be. */
function worstCaseBytes(steps: readonly ActivityStep[]): number {
  return byteLength(JSON.stringify({ v: 1, t: 'agent-activity', key: 'k'.repeat(MAX_KEY), label: '\u{1F600}'.repeat(MAX_LABEL), steps }));
}

/** Steps that fit one message: neighbours of a kind merged, empty ones dropped, the largest cut from their end. */
export function compactActivitySteps(steps: readonly ActivityStep[]): ActivityStep[] {
  const merged: ActivityStep[] = [];
  for (const step of steps) {
    const last = merged.at(-1);
    if (last && joinable(last, step)) merged[merged.length - 1] = joined(last, step);
    else merged.push(step);
  }
  let kept = merged.filter((step) => itemsOf(step) > 0).slice(0, MAX_STEPS);
  while (kept.length > 0 && (countItems(kept) > MAX_ITEMS || worstCaseBytes(kept) > MAX_TEXT)) {
    let largest = 0;
    kept.forEach((step, i) => {
      if (itemsOf(step) > itemsOf(kept[largest])) largest = i;
    });
    kept[largest] = withoutLastItem(kept[largest]);
    kept = kept.filter((step) => itemsOf(step) > 0);
  }
  return kept;
}

function readStep(value: unknown): ActivityStep | null {
  if (typeof value !== 'object' || value === null) return null;
  const step = value as Record<string, unknown>;
  const k = step.k;
  if (k === 'delete') {
    if (!Array.isArray(step.ids) || !Array.isArray(step.rects) || step.rects.length !== step.ids.length) return null;
    const ids: string[] = [];
    const rects: [number, number, number, number][] = [];
    step.ids.forEach((id, i) => {
      const rect = (step.rects as unknown[])[i];
      if (isId(id) && isBox(rect)) {
        ids.push(id);
        rects.push(rect);
      }
    });
    return ids.length > 0 ? { k, ids, rects } : null;
  }
  if (typeof k === 'string' && ELEMENT_KINDS.has(k)) {
    const ids = Array.isArray(step.ids) ? step.ids.filter(isId) : [];
    return ids.length > 0 ? ({ k, ids } as ActivityStep) : null;
  }
  if (k === 'insert' || k === 'change' || k === 'remove') {
    const blocks = Array.isArray(step.blocks) ? step.blocks.filter(isId) : [];
    if (blocks.length === 0) return null;
    if (k !== 'remove') return { k, blocks };
    return step.after === null || isId(step.after) ? { k, blocks, after: step.after as string | null } : null;
  }
  return null;
}

/** A received message, checked; nothing when it cannot be shown. */
export function parseActivityMessage(text: string): AgentActivityMessage | undefined {
  if (text.length > MAX_TEXT || byteLength(text) > MAX_TEXT) return undefined;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return undefined;
  }
  if (typeof value !== 'object' || value === null) return undefined;
  const message = value as Record<string, unknown>;
  if (message.v !== 1 || message.t !== 'agent-activity') return undefined;
  if (typeof message.key !== 'string' || message.key.length < 1 || message.key.length > MAX_KEY) return undefined;
  if (typeof message.label !== 'string' || message.label === '' || !Array.isArray(message.steps)) return undefined;
  const steps = message.steps.map(readStep).filter((step): step is ActivityStep => step !== null);
  if (steps.length === 0 || steps.length > MAX_STEPS || countItems(steps) > MAX_ITEMS) return undefined;
  const label = sanitiseLabel(message.label);
  if (!label) return undefined;
  return { v: 1, t: 'agent-activity', key: message.key, label, steps };
}

export interface ActivityNotifierOptions {
  workspaceId: string;
  userId: string;
  /** Sends a stateless message on a synced document, when a sync connection exists. */
  sendDocMessage?: (docName: string, text: string) => void;
  /** Hands the message to this tab's open views of the document. */
  pushLocal?: (docName: string, message: AgentActivityMessage) => void;
}

/** The context's `notifyActivity`: what the chat's agent did to a page, told to the page's viewers. */
export function createActivityNotifier(options: ActivityNotifierOptions): (pageId: string, steps: ActivityStep[]) => void {
  const key = ('chat:' + options.userId).slice(0, MAX_KEY);
  return (pageId, steps) => {
    const compacted = compactActivitySteps(steps);
    if (compacted.length === 0) return;
    const message: AgentActivityMessage = { v: 1, t: 'agent-activity', key, label: CHAT_LABEL, steps: compacted };
    const docName = formatDocName({ kind: 'page', workspaceId: options.workspaceId, id: pageId });
    // Showing the activity is a courtesy: a view or a connection that fails never fails the agent's change.
    try {
      options.pushLocal?.(docName, message);
    } catch {
      /* ignored */
    }
    try {
      options.sendDocMessage?.(docName, JSON.stringify(message));
    } catch {
      /* ignored */
    }
  };
}
