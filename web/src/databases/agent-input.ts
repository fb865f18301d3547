// The assistant's free-form input, resolved and checked before anything is written. Every refusal is an
// AgentInputError whose sentence says what was wrong and which names or forms are valid.
import type { PropertyRecord } from './layout';

export type AgentInputCode = 'INVALID_INPUT' | 'INVALID_CELL';

export class AgentInputError extends Error {
  constructor(
    readonly code: AgentInputCode,
    message: string,
  ) {
    super(message);
    this.name = 'AgentInputError';
  }
}

/** Refuses input that is not a cell value. */
export function refuse(message: string): never {
  throw new AgentInputError('INVALID_INPUT', message);
}

export const MAX_AGENT_NAME = 100;
export const MAX_AGENT_PROPERTIES = 100;
export const MAX_AGENT_OPTIONS = 200;

/** "{name} ({type})" of each property, joined with ", ". */
export function propertyList(properties: readonly PropertyRecord[]): string {
  return properties.map((property) => `${property.name} (${property.type})`).join(', ');
}

/** Option names joined with ", ", "(none)" for none. */
export function optionNames(property: PropertyRecord): string {
  return property.options.length > 0 ? property.options.map((option) => option.name).join(', ') : '(none)';
}

/** A property by id, or by name compared trimmed and without letter case. */
export function resolveProperty(
  properties: readonly PropertyRecord[],
  reference: string,
  code: AgentInputCode = 'INVALID_INPUT',
): PropertyRecord {
  const byId = properties.find((property) => property.id === reference);
  if (byId) return byId;
  const key = reference.trim().toLowerCase();
  const named = properties.filter((property) => property.name.trim().toLowerCase() === key);
  if (named.length === 1) return named[0];
  if (named.length > 1) {
    const both = named.map((property) => `${property.name} (${property.type}, id ${property.id})`).join(' and ');
    throw new AgentInputError(code, `"${reference}" names more than one property: ${both}. Use the id.`);
  }
  throw new AgentInputError(
    code,
    `Unknown property "${reference.trim()}". Valid properties: ${propertyList(properties)}`,
  );
}
