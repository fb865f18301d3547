// One tool: its name, its description for the model, its input schema and the function that runs it. The wrapper
// checks the input first and turns every refusal (ours, the tree's, the database model's) into a result record
// naming the ids of the call, so the model can correct itself; anything else escapes as a failed tool.
import { AgentInputError } from '../databases/agent-input';
import { TreeCycleError, TreeKindError } from '../documents/tree-errors';
import type { ToolRefusalRecord, ToolResult } from './agent-context';
import { checkInput, type JsonSchema } from './input-schema';

export interface AgentTool {
  name: string;
  description: string;
  inputSchema: JsonSchema;
  execute(input: unknown): Promise<ToolResult>;
}

/** A refusal written for the model; thrown inside a tool, answered as {error}. */
export class ToolRefusal extends Error {
  override readonly name = 'ToolRefusal';
}

export function refuse(message: string): never {
  throw new ToolRefusal(message);
}

const NAMED_IDS = ['pageId', 'nodeId', 'databaseId', 'rowId', 'viewId'] as const;

export function refusal(message: string, input: unknown): ToolRefusalRecord {
  const record: ToolRefusalRecord = { error: message };
  if (typeof input !== 'object' || input === null) return record;
  for (const key of NAMED_IDS) {
    const value = (input as Record<string, unknown>)[key];
    if (typeof value === 'string') record[key] = value;
  }
  return record;
}

function isRefusal(error: unknown): error is Error {
  return error instanceof ToolRefusal || error instanceof AgentInputError || error instanceof TreeCycleError || error instanceof TreeKindError;
}

export function defineTool<I>(spec: {
  name: string;
  description: string;
  input: JsonSchema;
  run(input: I): Promise<ToolResult> | ToolResult;
}): AgentTool {
  return {
    name: spec.name,
    description: spec.description,
    inputSchema: spec.input,
    async execute(input) {
      const fault = checkInput(spec.input, input ?? {});
      if (fault !== null) return refusal(fault, input);
      try {
        return await spec.run((input ?? {}) as I);
      } catch (error) {
        if (isRefusal(error)) return refusal(error.message, input);
        throw error;
      }
    },
  };
}
