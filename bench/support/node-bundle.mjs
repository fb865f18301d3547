// The Vite configuration of a benchmark bundled into one Node script from its run.ts, dependencies included.
import { resolve } from 'node:path';

const web = resolve(import.meta.dirname, '../../web');

export function nodeBenchConfig(name) {
  return {
    root: web,
    logLevel: 'warn',
    define: { __NORVANE_DESKTOP__: 'false' },
    resolve: { alias: { yjs: resolve(web, 'node_modules/yjs') } },
    ssr: { noExternal: true },
    build: {
      ssr: resolve(import.meta.dirname, '..', name, 'run.ts'),
      outDir: resolve(import.meta.dirname, '../../build', 'bench-' + name),
      emptyOutDir: true,
      target: 'node20',
      minify: false,
      rollupOptions: { output: { entryFileNames: 'run.mjs' } },
    },
  };
}
