// Types of the tests' HTTPS client for TypeScript callers.
import type { TestServer } from './index.mjs';

export interface CallAnswer {
  status: number;
  headers: Record<string, string | string[] | undefined>;
  raw: Buffer;
  json: any;
}

export function call(
  server: TestServer,
  method: string,
  path: string,
  options?: { headers?: Record<string, string>; body?: unknown; token?: string | null },
): Promise<CallAnswer>;

export function signUp(server: TestServer, email: string, extra?: Record<string, unknown>): Promise<CallAnswer & { token: string | undefined }>;
