import { defineConfig } from 'vitest/config';

// Unit tests run in Node; a file that needs a DOM says so with `// @vitest-environment happy-dom`.
export default defineConfig({
  define: { __NORVANE_DESKTOP__: 'false' },
  test: {
    include: ['src/**/*.test.ts', 'src/**/*.test.tsx'],
    environment: 'node',
    testTimeout: 20000,
  },
});
