// Refusals of tree changes. Every rule is checked before anything is written, so a refused change leaves the
// document as it was.

export class TreeCycleError extends Error {
  override name = 'TreeCycleError';
  constructor() {
    super('Cannot move a node into itself or one of its descendants');
  }
}

export class TreeKindError extends Error {
  override name = 'TreeKindError';
  constructor() {
    super('A database can only contain pages (its rows)');
  }
}
