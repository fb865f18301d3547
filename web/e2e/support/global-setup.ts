import { existsSync } from 'node:fs';
import { resolve } from 'node:path';
import type { TestProject } from 'vitest/node';
import { startStaticServer } from './static-server';

declare module 'vitest' {
  export interface ProvidedContext {
    baseUrl: string;
  }
}

export default async function setup(project: TestProject) {
  const root = resolve(__dirname, '../../dist-browser');
  if (!existsSync(resolve(root, 'index.html'))) {
    throw new Error(`The browser build is missing (${root}); run "npm run build:browser" first.`);
  }
  const server = await startStaticServer(root);
  project.provide('baseUrl', server.url);
  return () => server.close();
}
