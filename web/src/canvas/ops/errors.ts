// What a failed operations call tells its caller: a code the agent can act on, the exact text, and the op it was.
export type CanvasOpErrorCode = 'INVALID_INPUT' | 'NOT_FOUND' | 'CONFIRM_REQUIRED';

export class CanvasOpError extends Error {
  constructor(
    readonly code: CanvasOpErrorCode,
    message: string,
    readonly opIndex: number | null = null,
  ) {
    super(message);
    this.name = 'CanvasOpError';
  }
}

/** A failed check of one op: its message starts with where it was. */
export function opError(index: number, message: string, code: CanvasOpErrorCode = 'INVALID_INPUT'): CanvasOpError {
  return new CanvasOpError(code, `ops[${index}]: ${message}`, index);
}
