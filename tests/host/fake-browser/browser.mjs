// The system browser for host tests, started by the desktop's https handler with the address to open. It records
// the address, then does what the control file says: "hold" (a person who never comes back), "follow" (go to
// the server with the test CA and on wherever it redirects, the loopback callback included), or "wrong-state"
// (first call the callback with a state of its own, then follow). It waits for a "go" file before following, when
// the control file asks, so a test can change the window first. What each step answered goes to results.jsonl.
import { appendFileSync, existsSync, readFileSync, writeFileSync } from 'node:fs';
import { request as httpRequest } from 'node:http';
import { request as httpsRequest } from 'node:https';
import { join } from 'node:path';

const [dir, address] = process.argv.slice(2);
appendFileSync(join(dir, 'opened.txt'), address + '\n');
const control = JSON.parse(readFileSync(join(dir, 'browser.json'), 'utf8'));
const note = (entry) => appendFileSync(join(dir, 'results.jsonl'), JSON.stringify(entry) + '\n');

function get(url, headers = {}) {
  const target = new URL(url);
  const send = target.protocol === 'https:' ? httpsRequest : httpRequest;
  const ca = target.protocol === 'https:' ? readFileSync(control.caFile) : undefined;
  return new Promise((resolve, reject) => {
    send(target, { headers, ca, agent: false }, (response) => {
      const chunks = [];
      response.on('data', (chunk) => chunks.push(chunk));
      response.on('end', () => resolve({ status: response.statusCode, location: response.headers.location, body: Buffer.concat(chunks).toString('utf8') }));
    })
      .on('error', reject)
      .end();
  });
}

async function main() {
  if (control.mode === 'hold') return;
  if (control.waitForGo) {
    while (!existsSync(join(dir, 'go'))) await new Promise((r) => setTimeout(r, 50));
  }
  if (control.mode === 'wrong-state') {
    const back = new URL(address).searchParams.get('return');
    const stray = await get(back + '?code=stolen&state=not-this-attempt');
    note({ step: 'wrong-state', status: stray.status });
  }
  let next = address;
  for (let hop = 0; hop < 5 && next; hop++) {
    const answer = await get(next);
    note({ step: 'get', url: next, status: answer.status });
    if (answer.status >= 300 && answer.status < 400 && answer.location) next = new URL(answer.location, next).toString();
    else {
      writeFileSync(join(dir, 'page.html'), answer.body);
      next = null;
    }
  }
}

main().catch((failure) => note({ step: 'failed', error: String(failure) }));
