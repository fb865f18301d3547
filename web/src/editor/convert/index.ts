// Markdown and HTML conversion of page documents.
export { blocksToMarkdown } from './to-markdown';
export { markdownToBlocks } from './from-markdown';
export type { ExportOptions, ImportOptions, ResolvedLink } from './options';
export { isAllowedLink, isAllowedImageSource, safeLink, safeImageSource } from '../schema/urls';
export { htmlToBlocks } from './from-html';
