// The update host: the feed at /downloads/desktop/latest.json and packages at /updates/{name}, both read from the
// folder given as `updatesDir` (a test writes the feed and the signed packages there). Query switches shape the
// answer: status=N (that status, empty body), length=TEXT (Content-Length exactly as written; "none" sends the body
// chunked), chunk=N (writes of N bytes, each flushed), gapMs=N (pause between writes), stallMs=N (pause after the
// first write).
import { readFile } from 'node:fs/promises';
import { basename, join } from 'node:path';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function serveFile(ctx, file) {
  const query = ctx.query;
  if (query.has('status')) {
    ctx.res.writeHead(Number(query.get('status')), { 'content-length': '0' });
    return ctx.res.end();
  }
  const body = await readFile(file).catch(() => null);
  if (!body) return ctx.error(404, 'NOT_FOUND', 'No such file');
  const headers = { 'content-type': file.endsWith('.json') ? 'application/json' : 'application/octet-stream' };
  const length = query.get('length');
  if (length === null) headers['content-length'] = String(body.length);
  else if (length !== 'none') {
    headers['content-length'] = length;
    headers.connection = 'close';  // a length that is not the body's own leaves nothing to reuse
  }
  ctx.res.writeHead(200, headers);
  if (ctx.method === 'HEAD') return ctx.res.end();
  const chunk = Number(query.get('chunk') ?? body.length) || body.length;
  const gapMs = Number(query.get('gapMs') ?? 0);
  const stallMs = Number(query.get('stallMs') ?? 0);
  for (let at = 0; at < body.length; at += chunk) {
    if (!ctx.res.write(body.subarray(at, at + chunk))) await new Promise((resolve) => ctx.res.once('drain', resolve));
    if (at === 0 && stallMs) await sleep(stallMs);
    else if (gapMs) await sleep(gapMs);
    if (ctx.res.destroyed) return;
  }
  ctx.res.end();
}

export function addUpdateRoutes(add, dir) {
  if (!dir) return;
  add('GET', '/downloads/desktop/latest.json', (ctx) => serveFile(ctx, join(dir, 'latest.json')));
  add('GET', '/updates/{name}', (ctx) => serveFile(ctx, join(dir, basename(ctx.params.name))));
}
