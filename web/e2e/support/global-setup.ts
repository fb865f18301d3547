import { existsSync } from 'node:fs';
import { resolve } from 'node:path';
import type { TestProject } from 'vitest/node';
import { startStaticServer } from './static-server';

declare module 'vitest' {
  export interface ProvidedContext {
    /** The browser build of the application. */
    baseUrl: string;
    /** The test-only harness page (another origin, so its storage never mixes with the application's). */
    harnessUrl: string;
  }
}

async function serve(folder: string) {
  const root = resolve(__dirname, '../..', folder);
  if (!existsSync(resolve(root, 'index.html'))) {
    throw new Error(`The build in ${root} is missing; run "npm run build" in web/ first.`);
  }
  return startStaticServer(root);
}

export default async function setup(project: TestProject) {
  const app = await serve('dist-browser');
  const harness = await serve('dist-harness');
  project.provide('baseUrl', app.url);
  project.provide('harnessUrl', harness.url);
  return async () => {
    await app.close();
    await harness.close();
  };
}
