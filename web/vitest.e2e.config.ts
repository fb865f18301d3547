import { defineConfig } from 'vitest/config';

// End-to-end tests: the browser build served on loopback and driven in Debian's Chromium through playwright-core.
export default defineConfig({
  test: {
    include: ['e2e/**/*.e2e.ts'],
    environment: 'node',
    globalSetup: ['e2e/support/global-setup.ts'],
    testTimeout: 90000,
    hookTimeout: 60000,
    maxWorkers: 4,
    // A real browser on a busy machine can miss a beat; a test that passes only on its second try is reported as
    // retried in the output, so flakiness stays visible without failing the run.
    retry: 1,
  },
});
