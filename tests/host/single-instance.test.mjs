// One instance per profile and user, through the real program: on the session bus (GApplication's uniqueness) and,
// where there is no session bus, through the lock and socket file in $XDG_RUNTIME_DIR. A second start brings the
// running window forward and ends; a smoke run that finds the profile taken fails with a report.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { freshProfile, minimise, startDisplay, startHost, waitFor } from './harness.mjs';

let display;
before(async () => {
  display = await startDisplay();
});
after(() => display.stop());

const digest = (text) => createHash('sha256').update(text).digest('hex');
const dataDir = (profile) => join(profile.data, 'com.norvane');

const GUARDS = [
  { name: 'the session bus', env: () => ({}) },
  {
    name: 'the socket file (no session bus)',
    env: (profile) => {
      const run = join(profile.root, 'run');
      mkdirSync(run, { recursive: true, mode: 0o700 });
      return { DBUS_SESSION_BUS_ADDRESS: 'unix:path=/nonexistent/norvane-no-bus', XDG_RUNTIME_DIR: run };
    },
    socketFile: (profile) => join(profile.root, 'run', 'norvane', `com.norvane.p${digest(dataDir(profile)).slice(0, 16)}.socket`),
  },
];

async function withProfile(body) {
  const profile = freshProfile();
  try {
    return await body(profile);
  } finally {
    profile.remove();
  }
}

async function endsWithin(host, ms) {
  let timer;
  try {
    return await Promise.race([host.exited, new Promise((_, reject) => (timer = setTimeout(() => reject(new Error(`still running after ${ms} ms`)), ms)))]);
  } finally {
    clearTimeout(timer);
    await host.stop();
  }
}

for (const guard of GUARDS) {
  describe(`the single-instance guard on ${guard.name}`, () => {
    it('hands a second start to the running window, which comes forward, and the second start ends at once', async () => {
      await withProfile(async (profile) => {
        const env = { ...display.env, ...guard.env(profile) };
        const first = await startHost({ profile, env });
        try {
          await first.ready();
          await waitFor(async () => (await first.state()).visible, { what: 'the window to show' });
          await minimise(first);
          const second = await startHost({ profile, env, hook: false, args: ['--from-second-start'] });
          const exit = await endsWithin(second, 20000);
          assert.equal(exit.code, 0, second.stderr);
          assert.doesNotMatch(second.stderr, /without the single-instance guard/);
          const state = await waitFor(async () => {
            const s = await first.state();
            return !s.minimized && s.visible && s.focused ? s : null;
          }, { what: 'the first window to come forward' });
          assert.equal(state.exists, true);
          assert.doesNotMatch(first.stderr, /without the single-instance guard/);
          if (guard.socketFile) {
            assert.equal(statSync(join(profile.root, 'run', 'norvane')).mode & 0o777, 0o700);
            assert.ok(existsSync(guard.socketFile(profile)));
          }
        } finally {
          await first.stop();
        }
      });
    });

    it('fails a smoke run on a profile that is already running, with a line on stderr and a report', async () => {
      await withProfile(async (profile) => {
        const env = { ...display.env, ...guard.env(profile) };
        const first = await startHost({ profile, env });
        try {
          await first.ready();
          const report = join(profile.root, 'smoke.json');
          const second = await startHost({ profile, env, hook: false, args: ['--smoke', report] });
          const exit = await endsWithin(second, 20000);
          assert.equal(exit.code, 1);
          assert.match(second.stderr, /already running/);
          const written = JSON.parse(readFileSync(report, 'utf8'));
          assert.equal(written.ok, false);
          assert.match(written.error, /already running/);
          assert.equal((await first.state()).exists, true, 'the running instance goes on');
        } finally {
          await first.stop();
        }
      });
    });
  });
}

describe('what the guard does not trust', () => {
  it('starts its own window although another process listens on the old predictable abstract socket', async () => {
    await withProfile(async (profile) => {
      // Python binds the abstract name with its exact length, as the old guard did.
      const record = join(profile.root, 'squatted.txt');
      const squatter = spawn('python3', ['-c', `
import socket, sys
s = socket.socket(socket.AF_UNIX)
s.bind(b'\\0' + sys.argv[1].encode())
s.listen()
print('listening', flush=True)
while True:
    c, _ = s.accept()
    open(sys.argv[2], 'ab').write(c.recv(65536) or b'(connected)')
    c.close()
`, `norvane-${digest(dataDir(profile)).slice(0, 32)}`, record], { stdio: ['ignore', 'pipe', 'inherit'] });
      await new Promise((r) => squatter.stdout.once('data', r));
      try {
        const host = await startHost({ profile, env: display.env });
        try {
          await host.ready();
          assert.equal((await host.state()).exists, true);
          assert.equal(existsSync(record), false, 'the squatter was handed nothing');
        } finally {
          await host.stop();
        }
      } finally {
        squatter.kill();
      }
    });
  });

  it('treats a socket file left by an instance that was killed as free', async () => {
    await withProfile(async (profile) => {
      const socketGuard = GUARDS[1];
      const env = { ...display.env, ...socketGuard.env(profile) };
      const path = socketGuard.socketFile(profile);
      mkdirSync(join(profile.root, 'run', 'norvane'), { recursive: true, mode: 0o700 });
      // Bound, never closed: the process dies with its socket file left behind.
      spawnSync('python3', ['-c', 'import os, socket, sys; s = socket.socket(socket.AF_UNIX); s.bind(sys.argv[1]); s.listen(); os.kill(os.getpid(), 9)', path]);
      assert.ok(existsSync(path));
      const first = await startHost({ profile, env });
      try {
        await first.ready();
        const second = await startHost({ profile, env, hook: false });
        assert.equal((await endsWithin(second, 20000)).code, 0);
        assert.equal((await first.state()).exists, true);
      } finally {
        await first.stop();
      }
    });
  });
});
