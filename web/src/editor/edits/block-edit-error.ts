// The refusal of a block edit: one sentence written for whoever sent the operations (often the agent), with a
// code that says whether to fix the input, look the block up again, or ask the person first.

export type BlockEditErrorCode = 'INVALID_INPUT' | 'NOT_FOUND' | 'CONFIRM_REQUIRED';

export class BlockEditError extends Error {
  override readonly name = 'BlockEditError';
  constructor(
    readonly code: BlockEditErrorCode,
    message: string,
  ) {
    super(message);
  }
}
