// Block edit operations: programs changing a page's content without an editor.
export { BlockEditError, type BlockEditErrorCode } from './block-edit-error';
export { applyBlockEdits, MAX_OPS, type BlockEditOp, type BlockEditOptions, type BlockEditResult } from './apply-block-edits';
export { appendBlocks, isEmptyPage, replacePageContent, seedPage } from './page-content';
export { templateCopy, templateFromPage, DATE_PLACEHOLDER, type TemplateCopy, type TemplateCopyOptions } from './template-copy';
export { blockChanges, blockChangesById, MAX_LCS_CELLS, type BlockChange } from './block-changes';
