import { defineConfig } from 'vitest/config';
import { cloudServerUrl } from './config-values';

// Unit tests run in Node; a file that needs a DOM says so with `// @vitest-environment happy-dom`.
export default defineConfig({
  define: { __NORVANE_DESKTOP__: 'false', __NORVANE_CLOUD_URL__: JSON.stringify(cloudServerUrl()) },
  test: {
    include: ['src/**/*.test.ts', 'src/**/*.test.tsx'],
    environment: 'node',
    testTimeout: 20000,
  },
});
