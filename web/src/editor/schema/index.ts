// The page schema module, shared by the page and the data worker.
export * from './colors';
export * from './urls';
export * from './emoji';
export {
  cleanAttachmentName,
  dataAttributeName,
  readAttrs,
  writeAttrs,
  type AttrDef,
  type AttrDefs,
} from './attributes';
export * from './schema';
export * from './walk';
export * from './builders';
export * from './plain-text';
export * from './fragment';
export * from './block-ids';
export * from './columns';
export * from './table';
export * from './numbering';
export * from './text-only';
export * from './changed-ranges';
