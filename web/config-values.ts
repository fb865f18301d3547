// Values the web build takes from the program's configuration (config/app.json), read when the build starts.
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';

const APP_CONFIG = resolve(__dirname, '../config/app.json');

export function cloudServerUrl(): string {
  const config = JSON.parse(readFileSync(APP_CONFIG, 'utf8')) as { cloud?: { serverUrl?: unknown } };
  const url = config.cloud?.serverUrl;
  if (typeof url !== 'string' || !url.startsWith('https://')) throw new Error('config/app.json names no https cloud.serverUrl');
  return url;
}
