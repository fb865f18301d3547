// Diagram text to canvas elements, and the layered layout shared with arranging.
export { addCanvasDiagram, DiagramError, type DiagramErrorCode, type DiagramResult } from './add-diagram';
export { layoutGraph, GraphLayoutError, MAX_LAYOUT_NODES, type GraphLayout, type LayoutGroup, type LayoutNode } from './layout';
export { toCanvasColor, toCanvasFill } from './colors';
export { diagramKindOf, diagramTypeWord, type DiagramKind } from './kind';
export { skeletonToCanvas, type SkeletonOptions, type SkeletonResult } from './skeleton';
export { converterMessage, imageNotice, skippedNotice, NOT_CONVERTED, NOTHING_TO_INSERT, READ_ONLY } from './insert-messages';
export { insertMermaid, IMAGE_NOT_DRAWN, type ConvertedFile, type InsertDeps, type InsertResult } from './insert';
