// Starts a test server for another process and prints {url, caFile, certFile, spki} as one JSON line. Options:
// --static DIR (serve a built folder same-origin), --origin ORIGIN (repeatable; the CORS list), --port N,
// --updates DIR (the update host's feed and packages, updates.mjs).
// Runs until it is told to stop (SIGTERM or SIGINT).
import { startTestServer } from './index.mjs';

const args = process.argv.slice(2);
const options = {};
for (let i = 0; i < args.length; i++) {
  if (args[i] === '--static') options.staticDir = args[++i];
  else if (args[i] === '--origin') (options.origins ??= []).push(args[++i]);
  else if (args[i] === '--port') options.port = Number(args[++i]);
  else if (args[i] === '--updates') options.updatesDir = args[++i];
}
const server = await startTestServer(options);
process.stdout.write(JSON.stringify({ url: server.url, caFile: server.caFile, certFile: server.certFile, spki: server.spki }) + '\n');
const stop = () => server.close().then(() => process.exit(0));
process.on('SIGTERM', stop);
process.on('SIGINT', stop);
