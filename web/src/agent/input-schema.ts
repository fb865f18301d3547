// The tools' input schemas: a small JSON-Schema subset (objects, text, whole numbers, booleans, lists, choices) that
// both describes the input to the model and checks it before a tool runs. A property may carry its own refusal
// text, for the limits whose sentence the model is told to expect.

export type JsonSchema =
  | { type: 'object'; properties: Record<string, JsonSchema>; required?: string[]; additionalProperties?: boolean; description?: string; refusal?: string }
  | { type: 'string'; minLength?: number; maxLength?: number; enum?: string[]; description?: string; refusal?: string }
  | { type: 'integer'; minimum?: number; maximum?: number; description?: string; refusal?: string }
  | { type: 'number'; exclusiveMinimum?: number; description?: string; refusal?: string }
  | { type: 'boolean'; description?: string; refusal?: string }
  | { type: 'array'; items: JsonSchema; minItems?: number; maxItems?: number; description?: string; refusal?: string }
  // Free values (cells, filters): their own checker reads them.
  | { description?: string; refusal?: string; type?: undefined };

type Extra = { description?: string; refusal?: string };

export const text = (limits: { min?: number; max?: number } & Extra = {}): JsonSchema => ({
  type: 'string',
  ...(limits.min !== undefined ? { minLength: limits.min } : {}),
  ...(limits.max !== undefined ? { maxLength: limits.max } : {}),
  ...extra(limits),
});
export const choice = (values: string[], more: Extra = {}): JsonSchema => ({ type: 'string', enum: values, ...extra(more) });
export const whole = (min: number, max: number, more: Extra = {}): JsonSchema => ({ type: 'integer', minimum: min, maximum: max, ...extra(more) });
export const flag = (more: Extra = {}): JsonSchema => ({ type: 'boolean', ...extra(more) });
export const list = (items: JsonSchema, limits: { min?: number; max?: number } & Extra = {}): JsonSchema => ({
  type: 'array',
  items,
  ...(limits.min !== undefined ? { minItems: limits.min } : {}),
  ...(limits.max !== undefined ? { maxItems: limits.max } : {}),
  ...extra(limits),
});
export const anything = (more: Extra = {}): JsonSchema => ({ ...extra(more) });
export function object(properties: Record<string, JsonSchema>, required: string[] = [], more: Extra & { open?: boolean } = {}): JsonSchema {
  return { type: 'object', properties, ...(required.length ? { required } : {}), additionalProperties: more.open === true, ...extra(more) };
}

function extra(more: Extra): Extra {
  const out: Extra = {};
  if (more.description) out.description = more.description;
  if (more.refusal) out.refusal = more.refusal;
  return out;
}

/** The first fault of the value against the schema as a sentence, or null when it fits. */
export function checkInput(schema: JsonSchema, value: unknown, at = 'input'): string | null {
  const fault = faultOf(schema, value, at);
  return fault === null ? null : schema.refusal ?? fault;
}

function faultOf(schema: JsonSchema, value: unknown, at: string): string | null {
  switch (schema.type) {
    case 'object': {
      if (typeof value !== 'object' || value === null || Array.isArray(value)) return at + ' must be an object';
      const record = value as Record<string, unknown>;
      for (const key of schema.required ?? []) {
        if (record[key] === undefined) return schema.properties[key]?.refusal ?? key + ' is required';
      }
      for (const [key, item] of Object.entries(record)) {
        const inner = schema.properties[key];
        if (!inner) {
          if (schema.additionalProperties) continue;
          return 'Unknown field ' + key + (at === 'input' ? '' : ' in ' + at);
        }
        if (item === undefined) continue;
        const fault = checkInput(inner, item, at === 'input' ? key : at + '.' + key);
        if (fault !== null) return fault;
      }
      return null;
    }
    case 'string': {
      if (typeof value !== 'string') return at + ' must be text';
      if (schema.enum && !schema.enum.includes(value)) return at + ' must be one of ' + schema.enum.join(', ');
      if (schema.minLength !== undefined && value.length < schema.minLength) return at + ' must have at least ' + schema.minLength + ' character(s)';
      if (schema.maxLength !== undefined && value.length > schema.maxLength) return at + ' must have at most ' + schema.maxLength + ' characters';
      return null;
    }
    case 'integer':
      if (typeof value !== 'number' || !Number.isInteger(value)) return at + ' must be a whole number';
      if (schema.minimum !== undefined && value < schema.minimum) return at + ' must be at least ' + schema.minimum;
      if (schema.maximum !== undefined && value > schema.maximum) return at + ' must be at most ' + schema.maximum;
      return null;
    case 'number':
      if (typeof value !== 'number' || !Number.isFinite(value)) return at + ' must be a number';
      if (schema.exclusiveMinimum !== undefined && value <= schema.exclusiveMinimum) return at + ' must be above ' + schema.exclusiveMinimum;
      return null;
    case 'boolean':
      return typeof value === 'boolean' ? null : at + ' must be true or false';
    case 'array': {
      if (!Array.isArray(value)) return at + ' must be a list';
      if (schema.minItems !== undefined && value.length < schema.minItems) return at + ' must hold at least ' + schema.minItems + ' item(s)';
      if (schema.maxItems !== undefined && value.length > schema.maxItems) return at + ' must hold at most ' + schema.maxItems + ' items';
      for (let i = 0; i < value.length; i++) {
        const fault = checkInput(schema.items, value[i], at + '[' + i + ']');
        if (fault !== null) return fault;
      }
      return null;
    }
    default:
      return null;
  }
}
