// Cell values from the assistant: options and people by name, numbers and checkboxes as text, dates by our own
// pattern. New options it needs are returned with fresh ids, to be created in the same action as the cell write.
import { newId } from '../model/new-id';
import { readCheckboxText, validateCell } from './cells';
import { readAgentDate } from './agent-dates';
import { AgentInputError, MAX_AGENT_NAME, MAX_AGENT_OPTIONS, optionNames } from './agent-input';
import { MAX_TEXT, READ_ONLY_TYPES, type PropertyRecord } from './layout';
import { readNumber } from './number-text';

export interface Member {
  id: string;
  name: string;
  email: string;
}

export interface AgentCellOptions {
  members?: readonly Member[];
  createMissingOptions?: boolean;
  timeZone?: string;
  locale?: string;
}

export interface AgentCell {
  value: unknown;
  newOptions: Array<{ id: string; name: string }>;
}

const show = (input: unknown) => (typeof input === 'string' ? input : JSON.stringify(input));

export function agentCellValue(property: PropertyRecord, input: unknown, options: AgentCellOptions = {}): AgentCell {
  const fail = (reason: string): never => {
    throw new AgentInputError(
      'INVALID_CELL',
      `Invalid value "${show(input)}" for ${property.name} (${property.type}). ${reason}`,
    );
  };
  const newOptions: AgentCell['newOptions'] = [];
  if (READ_ONLY_TYPES.has(property.type)) fail(`${property.type} cells are read-only.`);
  if (input === null || input === undefined || input === '') return { value: null, newOptions };
  const option = (name: string): string => {
    const trimmed = name.trim();
    const found =
      property.options.find((candidate) => candidate.id === trimmed) ??
      property.options.find((candidate) => candidate.name.trim().toLowerCase() === trimmed.toLowerCase()) ??
      newOptions.find((candidate) => candidate.name.toLowerCase() === trimmed.toLowerCase());
    if (found) return found.id;
    if (!options.createMissingOptions) {
      const message =
        property.type === 'multi_select'
          ? `Invalid option "${trimmed}" for ${property.name} (multi_select). Valid options: ${optionNames(property)}`
          : `Invalid value "${trimmed}" for ${property.name} (${property.type}). Valid options: ${optionNames(property)}`;
      throw new AgentInputError('INVALID_CELL', message);
    }
    if (trimmed.length < 1 || trimmed.length > MAX_AGENT_NAME) fail('Option names are 1-100 characters.');
    if (property.options.length + newOptions.length >= MAX_AGENT_OPTIONS) fail('A property has at most 200 options.');
    const made = { id: newId(), name: trimmed };
    newOptions.push(made);
    return made.id;
  };
  let value: unknown;
  switch (property.type) {
    case 'title':
    case 'text':
    case 'url':
      if (typeof input !== 'string') fail('Expected text.');
      if ((input as string).length > MAX_TEXT) fail('Text is over 10000 characters.');
      value = input;
      break;
    case 'number':
      if (typeof input === 'number' && Number.isFinite(input)) value = input;
      else if (typeof input === 'string')
        value = readNumber(input, options.locale ?? 'en-US') ?? fail('Expected a number.');
      else fail('Expected a number.');
      break;
    case 'checkbox':
      if (typeof input === 'boolean') value = input;
      else if (typeof input === 'string') value = readCheckboxText(input) ?? fail('Expected true or false.');
      else fail('Expected true or false.');
      break;
    case 'select':
    case 'status':
      if (typeof input !== 'string') fail(`Valid options: ${optionNames(property)}`);
      value = option(input as string);
      break;
    case 'multi_select': {
      const names = Array.isArray(input)
        ? input
        : typeof input === 'string'
          ? input.split(',')
          : fail(`Valid options: ${optionNames(property)}`);
      value = (names as unknown[])
        .map(String)
        .map((name) => name.trim())
        .filter((name) => name !== '')
        .map(option);
      break;
    }
    case 'person': {
      const texts = Array.isArray(input)
        ? input.map(String)
        : typeof input === 'string'
          ? input.split(',')
          : fail('Expected names, e-mail addresses or ids.');
      value = (texts as string[])
        .map((text) => text.trim())
        .filter((text) => text !== '')
        .map((text) => person(property, text, options.members ?? []));
      break;
    }
    case 'date': {
      if (typeof input !== 'string') fail('Expected a date.');
      const read = readAgentDate(input as string, options.timeZone);
      if (!read.ok) {
        if (read.zone !== undefined) throw new AgentInputError('INVALID_INPUT', read.reason);
        fail(read.reason);
      } else value = read.value;
      break;
    }
  }
  try {
    const checked = validateCell(
      newOptions.length > 0
        ? {
            ...property,
            options: [
              ...property.options,
              ...newOptions.map((made) => ({ ...made, color: 'default' as const, order: '' })),
            ],
          }
        : property,
      value,
      { timeZone: options.timeZone },
    );
    return { value: checked, newOptions };
  } catch (error) {
    return fail((error as Error).message + '.');
  }
}

function person(property: PropertyRecord, text: string, members: readonly Member[]): string {
  const byId = members.find((member) => member.id === text);
  if (byId) return byId.id;
  const key = text.toLowerCase();
  const byEmail = members.filter((member) => member.email.toLowerCase() === key);
  if (byEmail.length === 1) return byEmail[0].id;
  const byName = members.filter((member) => member.name.trim().toLowerCase() === key);
  if (byName.length === 1) return byName[0].id;
  const start = `Invalid value "${text}" for ${property.name} (person).`;
  if (byName.length > 1) {
    const named = byName.map((member) => `${member.name} (${member.email})`).join(' and ');
    throw new AgentInputError('INVALID_CELL', `${start} "${text}" matches ${named}. Use an email address.`);
  }
  const names = members.map((member) => member.name).join(', ');
  throw new AgentInputError('INVALID_CELL', `${start} Unknown "${text}". Members: ${names}`);
}
