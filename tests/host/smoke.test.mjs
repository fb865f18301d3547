// `norvane --smoke <path>`: the real host starts as usual, the web application opens its store on the native side,
// and the smoke thread writes its report once the store has an id and its traffic has settled.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { freshProfile, startDisplay, startHost } from './harness.mjs';

let display;
before(async () => {
  display = await startDisplay();
});
after(() => display.stop());

async function smokeRun(profile, reportPath) {
  const host = await startHost({ profile, env: display.env, args: ['--smoke', reportPath], hook: false });
  let timer;
  const exit = await Promise.race([
    host.exited,
    new Promise((_, reject) => (timer = setTimeout(() => reject(new Error('the smoke run did not end within 120 s')), 120000))),
  ]).finally(() => {
    clearTimeout(timer);
    return host.stop();
  });
  return { exit, text: readFileSync(reportPath, 'utf8'), stderr: host.stderr };
}

function checkReport(text, { fresh }) {
  const report = JSON.parse(text);
  assert.deepEqual(Object.keys(report), ['ok', 'ops', 'storeId', 'seq', 'rows', 'elapsedMs', 'error']);
  assert.deepEqual(Object.keys(report.rows), ['doc_update', 'doc_snapshot', 'blob', 'meta']);
  assert.equal(report.ok, true);
  assert.equal(report.error, null);
  assert.match(report.storeId, /^[0-9a-f]{32}$/);
  assert.equal(typeof report.seq, 'number');
  for (const count of Object.values(report.rows)) assert.ok(Number.isInteger(count) && count >= 0);
  assert.ok(report.rows.meta > 0, 'the migrations wrote their meta rows to the native store');
  // The worker works on the native store in direct mode: it opens a session and reads through it (the native open
  // has already brought the file to the current schema, so the worker's migrations find nothing to do).
  for (const op of ['open', 'rows']) assert.ok(report.ops.includes(op), `ops ${report.ops} include ${op}`);
  if (fresh) assert.equal(report.seq, 0, 'nothing is mirrored in direct mode');
  assert.deepEqual(report.ops, [...report.ops].sort());
  assert.ok(report.elapsedMs >= 3000, 'the report waits for 3 s of quiet');
  // Pretty-printed with two spaces, no newline after the closing brace.
  assert.ok(text.startsWith('{\n  "ok": true,\n  "ops": [\n    "'), text);
  assert.ok(text.endsWith('\n}'), text);
  return report;
}

describe('the smoke self-test', () => {
  it('passes on a fresh profile and again, with the same store id, on the same profile', async () => {
    const profile = freshProfile();
    try {
      const first = await smokeRun(profile, join(profile.root, 'first.json'));
      assert.equal(first.exit.code, 0, first.stderr);
      const report = checkReport(first.text, { fresh: true });

      const second = await smokeRun(profile, join(profile.root, 'second.json'));
      assert.equal(second.exit.code, 0, second.stderr);
      const again = checkReport(second.text, { fresh: false });
      assert.equal(again.storeId, report.storeId);
      assert.ok(again.rows.meta >= report.rows.meta);
    } finally {
      profile.remove();
    }
  });

  it('exits with 1 when the report cannot be written', async () => {
    const profile = freshProfile();
    try {
      const host = await startHost({ profile, env: display.env, args: ['--smoke', join(profile.root, 'missing', 'report.json')], hook: false });
      const exit = await host.exited;
      assert.equal(exit.code, 1);
    } finally {
      profile.remove();
    }
  });
});
