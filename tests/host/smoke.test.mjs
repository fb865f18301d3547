// `norvane --smoke <path>`: the real host starts as usual, the web application opens its store on the native side,
// and the smoke thread writes its report once the store has an id and its traffic has settled.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { freshProfile, startDisplay, startHost } from './harness.mjs';

let display;
before(async () => {
  display = await startDisplay();
});
after(() => display.stop());

async function smokeRun(profile, reportPath, env = {}) {
  const host = await startHost({ profile, env: { ...display.env, ...env }, args: ['--smoke', reportPath], hook: false });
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
  assert.equal(readMark(), true, 'the web application wrote its own row through the session');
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

// The store the report describes, read from outside: the row the web application wrote for this run.
let lastProfile;
function readMark() {
  const store = join(lastProfile.data, 'com.norvane', 'norvane-mirror.sqlite3');
  const value = execFileSync('sqlite3', ['-readonly', store, "SELECT value FROM meta WHERE key = 'smoke_run'"]).toString().trim();
  return /^"[0-9a-f]{32}"$/.test(value);
}

// Every write the page asks of the data worker fails, as when the web side cannot write through its session.
const FAIL_WEB_WRITES = `(() => {
  const writes = new Set(['appendUpdates', 'compactDoc', 'compactPending', 'deleteDoc', 'setMeta', 'putBlob', 'deleteBlob', 'blobGcSweep', 'importBackup']);
  const post = Worker.prototype.postMessage;
  Worker.prototype.postMessage = function (message, ...rest) {
    if (message && writes.has(message.op)) message = { ...message, op: 'writesFailInThisTest' };
    return post.call(this, message, ...rest);
  };
})();`;

describe('the smoke self-test', () => {
  it('passes on a fresh profile and again, with the same store id, on the same profile', async () => {
    const profile = freshProfile();
    lastProfile = profile;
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

  it('says not ok when the web application cannot write, though the native open wrote the store id', async () => {
    const profile = freshProfile();
    lastProfile = profile;
    try {
      const run = await smokeRun(profile, join(profile.root, 'report.json'), {
        NORVANE_TEST_INIT_SCRIPT: FAIL_WEB_WRITES,
        NORVANE_TEST_SMOKE_GIVE_UP_MS: '15000',
      });
      assert.equal(run.exit.code, 1, run.stderr);
      const report = JSON.parse(run.text);
      assert.equal(report.ok, false);
      assert.equal(report.error, 'timed out after 90 s');
      assert.match(report.storeId, /^[0-9a-f]{32}$/);
      assert.equal(readMark(), false);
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
