// The agent's canvas operations language.
export { CanvasOpError, type CanvasOpErrorCode } from './errors';
export { runCanvasOps, MAX_OPS, type CanvasOpResult, type CanvasOpsOptions, type EmbedRequest } from './run';
export { addCanvasGroup, type CanvasGroup, type CanvasGroupResult } from './group';
export type { ActivityStep } from './session';
export { estimateNoteHeight, measureText } from './measure';
