// How the address's search part becomes the values the routes validate, and back. Every value stays the text it
// is: "?q=2024" searches for the text 2024 and "?folder=12345" names a folder, where the router's own reading
// would turn both into numbers that the routes' rules then drop.

/** The search part as texts; of a repeated key the first one counts. */
export function parseSearchText(search: string): Record<string, string> {
  const values: Record<string, string> = {};
  for (const [key, value] of new URLSearchParams(search.startsWith('?') ? search.slice(1) : search)) {
    if (!Object.hasOwn(values, key)) values[key] = value;
  }
  return values;
}

/** The search part for the values kept; texts are written as they are, anything else as its JSON. */
export function writeSearchText(values: Record<string, unknown>): string {
  const params = new URLSearchParams();
  for (const [key, value] of Object.entries(values)) {
    if (value === undefined) continue;
    params.set(key, typeof value === 'string' ? value : JSON.stringify(value));
  }
  const text = params.toString();
  return text ? '?' + text : '';
}
