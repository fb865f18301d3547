// Every change to a canvas goes through these operations: one transaction each, with a fixed origin.
export { addCanvasElements, replaceCanvasElement, type CanvasElementInput } from './add';
export {
  setCanvasText,
  setMeasuredNoteHeight,
  setMeasuredTextSize,
  updateCanvasElement,
  updateCanvasElements,
  type CanvasPatch,
} from './update';
export { moveCanvasElements, resizeCanvasElement } from './move';
export { deleteCanvasElements } from './delete';
export { duplicateCanvasElements, DUPLICATE_OFFSET } from './duplicate';
export { bringForward, bringToFront, changeDrawOrder, sendBackward, sendToBack, type ZMove } from './z-order';
export { alignCanvasElements, distributeCanvasElements, type AlignEdge, type DistributeAxis } from './arrange';
export { moveNoteInPage, showNoteInPage } from './page-mode';
export { embedFramesInPage, type EmbedPlace } from './embed-frames';
export { snapshotCanvasElements, type CanvasSnapshot } from './snapshot';
export { noteMediaFile, turnNoteIntoMedia, type NoteMediaFile } from './note-media';
