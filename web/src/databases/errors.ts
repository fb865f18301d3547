// The database layer's one error: its message is a sentence shown to the person unchanged.
export class DatabaseError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'DatabaseError';
  }
}
