// Which statements the mirror carries, and whether the native side would take them.
//
// The native check refuses a whole batch for one bad statement, and a refused batch can never go through, so the
// client applies the very same check before it records a statement: a write the native side would refuse fails
// here, locally, instead of stalling the mirror behind it for good.

// JavaScript's \s is wider than ASCII white space; the native patterns use ASCII only (tab, LF, VT, FF, CR, space).
const S = '[\\t\\n\\v\\f\\r ]';
const MIRRORED = new RegExp(
  `^${S}*(?:INSERT(?:${S}+OR${S}+(?:REPLACE|IGNORE))?${S}+INTO|UPDATE|DELETE${S}+FROM)${S}+(?:doc_update|doc_snapshot|blob|meta)(?![A-Za-z0-9_])`,
  'i',
);
const FORBIDDEN = /(?<![A-Za-z0-9_])(?:attach|detach|vacuum|pragma|load_extension|mirror_state|sqlite_[A-Za-z0-9_]*)(?![A-Za-z0-9_])/i;

/** A write to one of the four mirrored tables: it becomes part of a mirror entry. */
export function isMirrored(sql: string): boolean {
  return MIRRORED.test(sql);
}

/** The native side's whole check: a mirrored verb and table, no ";" anywhere, no forbidden word. */
export function statementAllowed(sql: string): boolean {
  return MIRRORED.test(sql) && !sql.includes(';') && !FORBIDDEN.test(sql);
}
