// Fault switches: a rule per method and path that changes the next n answers. A rule may hold an answer back
// (delayMs), cut the connection (reset), answer an error of its own (status, code, message), or spoil the real
// answer (wrongBytes flips every byte, overlong appends bytes past the body, dropHeader removes one header, type
// replaces the content type, contentLength sends a false one or none (null), endless streams without end), or
// alter the request (alterBody changes the upload's first byte before the route reads it).

function matches(rule, method, path) {
  if (rule.method !== '*' && rule.method !== method) return false;
  return rule.path instanceof RegExp ? rule.path.test(path) : rule.path === path;
}

export function createFaults() {
  const rules = [];
  return {
    rules,
    add(rule) {
      const entry = { method: '*', times: 1, ...rule, used: 0 };
      entry.method = entry.method.toUpperCase();
      rules.push(entry);
      return entry;
    },
    clear() {
      rules.length = 0;
    },
    /** The rule that applies to this request, counted as used. */
    take(method, path) {
      const rule = rules.find((r) => r.used < r.times && matches(r, method, path));
      if (rule) rule.used += 1;
      return rule ?? null;
    },
  };
}

/** The body and headers as a spoiling rule leaves them. */
export function spoil(rule, headers, body) {
  if (!rule) return { headers, body };
  let out = body;
  if (rule.wrongBytes) out = Buffer.from(out.map((byte) => byte ^ 0xff));
  if (rule.overlong) out = Buffer.concat([out, Buffer.alloc(rule.overlong, 0x20)]);
  const kept = { ...headers };
  if (rule.type) kept['content-type'] = rule.type;
  if (rule.dropHeader) for (const name of Object.keys(kept)) if (name.toLowerCase() === rule.dropHeader.toLowerCase()) delete kept[name];
  return { headers: kept, body: out };
}
