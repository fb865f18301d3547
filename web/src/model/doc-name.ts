// Names of collaborative documents: "ws:<workspaceId>:<kind>[:<userId or id>]". The same functions serve the page and
// the data worker, so a name that one side writes the other always reads back.

export type DocName =
  | { kind: 'index'; workspaceId: string }
  | { kind: 'user'; workspaceId: string; userId: string }
  | { kind: 'page'; workspaceId: string; id: string }
  | { kind: 'db'; workspaceId: string; id: string }
  | { kind: 'epage'; workspaceId: string; id: string }
  | { kind: 'edb'; workspaceId: string; id: string };

export type DocKind = DocName['kind'];

const ID_KINDS = new Set(['page', 'db', 'epage', 'edb']);
const FIELD_PATTERN = /^[^:\s]+$/;

/** A record that cannot be written as a name: a field is empty, holds ":" or white space, or the kind is unknown. */
export class DocNameValidationError extends Error {
  override name = 'DocNameValidationError';
  constructor(
    readonly field: string,
    readonly issue: 'too_short' | 'invalid' | 'missing' | 'unknown_kind',
    message: string,
  ) {
    super(message);
  }
}

/** A text that is not a document name, or a name without the asked-for sealed or plain form. */
export class DocNameError extends Error {
  override name = 'DocNameError';
}

function checkField(record: Record<string, unknown>, field: string): string {
  const value = record[field];
  if (typeof value !== 'string') {
    throw new DocNameValidationError(field, 'missing', `${field} is required`);
  }
  if (value.length === 0) {
    throw new DocNameValidationError(field, 'too_short', `${field} must contain at least 1 character`);
  }
  if (!FIELD_PATTERN.test(value)) {
    throw new DocNameValidationError(field, 'invalid', 'must not contain ":" or whitespace');
  }
  return value;
}

/** Checks the record and returns its text form. */
export function formatDocName(record: DocName): string {
  const fields = record as unknown as Record<string, unknown>;
  const kind = fields.kind;
  if (typeof kind !== 'string' || !(kind === 'index' || kind === 'user' || ID_KINDS.has(kind))) {
    throw new DocNameValidationError('kind', 'unknown_kind', `unknown doc kind: ${String(kind)}`);
  }
  const workspaceId = checkField(fields, 'workspaceId');
  if (kind === 'index') return indexDocName(workspaceId);
  const last = checkField(fields, kind === 'user' ? 'userId' : 'id');
  return kindPrefix(workspaceId, kind as Exclude<DocKind, 'index'>) + last;
}

export function parseDocName(text: string): DocName {
  const malformed = () => new DocNameError('Malformed doc name: ' + text);
  if (typeof text !== 'string') throw malformed();
  const parts = text.split(':');
  if (parts[0] !== 'ws' || parts.length > 4) throw malformed();
  const [, workspaceId, kind, last] = parts;
  let record: DocName;
  if (kind === 'index' && parts.length === 3) record = { kind: 'index', workspaceId };
  else if (kind === 'user') record = { kind: 'user', workspaceId, userId: last };
  else if (ID_KINDS.has(kind)) record = { kind: kind as 'page', workspaceId, id: last };
  else throw malformed();
  try {
    formatDocName(record);
  } catch {
    throw malformed();
  }
  return record;
}

/** The sealed (encrypted) name of a page or database document. */
export function sealedDocName(text: string): string {
  const name = parseDocName(text);
  if (name.kind === 'page') return formatDocName({ kind: 'epage', workspaceId: name.workspaceId, id: name.id });
  if (name.kind === 'db') return formatDocName({ kind: 'edb', workspaceId: name.workspaceId, id: name.id });
  throw new DocNameError('No sealed form for: ' + text);
}

/** The plain name of a sealed page or database document. */
export function plainDocName(text: string): string {
  const name = parseDocName(text);
  if (name.kind === 'epage') return formatDocName({ kind: 'page', workspaceId: name.workspaceId, id: name.id });
  if (name.kind === 'edb') return formatDocName({ kind: 'db', workspaceId: name.workspaceId, id: name.id });
  throw new DocNameError('Not a sealed doc name: ' + text);
}

/** The prefix every workspace document's name starts with. */
export const WORKSPACE_DOCS_PREFIX = 'ws:';

/** The prefix every document name of a workspace starts with. */
export function workspacePrefix(workspaceId: string): string {
  return WORKSPACE_DOCS_PREFIX + workspaceId + ':';
}

/** The prefix of a workspace's names of one kind that carries an id: "ws:<workspaceId>:<kind>:". */
export function kindPrefix(workspaceId: string, kind: Exclude<DocKind, 'index'>): string {
  return workspacePrefix(workspaceId) + kind + ':';
}

// The two below skip the field checks: they name documents by ids read back from stored data, which must still find
// what was stored under them.

export function indexDocName(workspaceId: string): string {
  return workspacePrefix(workspaceId) + 'index';
}

export function pageDocName(workspaceId: string, pageId: string): string {
  return kindPrefix(workspaceId, 'page') + pageId;
}

/** The workspace field of a name's text form, read without the other checks; empty when there is none. */
export function workspaceIdOf(name: string): string {
  return name.split(':')[1] ?? '';
}
