// Types of the test server for TypeScript callers (the Playwright tests).
import type { IncomingMessage, ServerResponse } from 'node:http';
import type { Duplex } from 'node:stream';

export interface TestCa {
  dir: string;
  caFile: string;
  certFile: string;
  keyFile: string;
  cert: string;
  caCert: string;
  key: string;
  /** base64 SHA-256 of the leaf's public key, for --ignore-certificate-errors-spki-list. */
  spki: string;
}

export function makeTestCa(dir?: string): TestCa;

export interface SeenRequest {
  method: string;
  path: string;
  query: Record<string, string>;
  headers: Record<string, string | string[] | undefined>;
  origin: string | null;
  body: string;
}

export interface Mail {
  kind: 'reset' | 'verify';
  to: string;
  url: string;
  token: string;
}

export interface FaultRule {
  method?: string;
  path: string | RegExp;
  times?: number;
  status?: number;
  code?: string;
  message?: string;
  delayMs?: number;
  reset?: boolean;
  wrongBytes?: boolean;
  overlong?: number;
  dropHeader?: string;
  type?: string;
  /** A false Content-Length, or null for none. */
  contentLength?: number | null;
  endless?: boolean;
  alterBody?: boolean;
  /** How many answers the rule has changed so far (on the rule `add` returns). */
  readonly used?: number;
  /** The route runs, then the connection is cut before its answer. */
  dropAnswer?: boolean;
}

export interface RouteContext {
  req: IncomingMessage;
  res: ServerResponse;
  method: string;
  path: string;
  url: URL;
  query: URLSearchParams;
  params: Record<string, string>;
  body: Buffer;
  origin: string | undefined;
  state: TestServerState;
  /** The CORS headers of this request's origin, for routes that write their own answer. */
  cors: Record<string, string>;
  json(): any;
  reply(status: number, payload?: unknown, headers?: Record<string, string>): void;
  error(status: number, code: string, message?: string): void;
  session(): { token: string; session: { id: string; userId: string; createdAt: number; expiresAt: number }; user: TestUser } | null;
}

export interface TestUser {
  id: string;
  name: string;
  email: string;
  password: string | null;
  google: { email: string } | null;
  emailVerified: boolean;
  role: 'admin' | 'member';
}

export interface TestServerState {
  info: Record<string, unknown>;
  health: { status: number; body: unknown };
  users: TestUser[];
  sessions: Map<string, { id: string; userId: string; createdAt: number; expiresAt: number }>;
  consent: { outcome: string; email: string; name: string };
  requireVerification: boolean;
  memberLimit: number;
  workspaces: { id: string; name: string; ownerId: string; members: { userId: string; role: string }[]; createdAt: string; files: unknown[]; linkPreviews?: boolean }[];
  sync: { docs: Map<string, unknown>; tickets: Map<string, { userId: string; expiresAt: number }>; sealed: Set<string>; ticketTtlMs: number; pageSize: number; refuse: boolean };
  maxFileBytes: number;
  imagesOnly: boolean;
  /** Uploaded blobs by "{workspaceId}/{hash}". */
  blobs: Map<string, { hash: string; bytes: Buffer; type: string; sealed: string | null; size: number; createdAt: string }>;
  /** Files no page uses, by "{workspaceId}/{hash}": since when (ms) and when the server deletes them. */
  unusedFiles: Map<string, { unreferencedAt: number; deleteAfter?: number }>;
  /** Every file deletion answers SCAN_FAILED. */
  fileScanFails: boolean;
  quotaBytes: number;
  /** Link previews by address; pictures as bytes with their type. */
  previews: Map<string, { title?: string; siteName?: string; description?: string; image?: { bytes: Buffer; type: string }; icon?: { bytes: Buffer; type: string } }>;
  codeTtlMs: number;
  now: () => number;
  /** Account key records by user id; `wrongFingerprint` lists a fingerprint that is not the key's. */
  e2ee: { records: Map<string, Record<string, unknown>>; wrongFingerprint: boolean };
  /** Workspace keys (workspace-keys.mjs): the stored records, removals that announce, and the switches. */
  workspaceKeys: TestWorkspaceKeys;
  /** Server backups by "{workspaceId}:{all|none}", and the Content-Disposition sent with them. */
  backupExports?: Map<string, Buffer>;
  backupExportNames?: Map<string, string>;
  /** Pending invites; a renewal gives one a new token. */
  invites: { id: string; token: string; workspaceId: string; email: string; role: string; expiresAt: number; inviterName: string }[];
  /** Addresses whose invite e-mail is refused (the invite is made, not e-mailed). */
  inviteRateLimited: Set<string>;
  /** API tokens (api-tokens.mjs); times in ms. */
  apiTokens: {
    id: string;
    userId: string;
    workspaceId: string;
    name: string;
    scopes: string[];
    token: string;
    createdAt: number;
    lastUsedAt: number | null;
    expiresAt: number | null;
    writesLast24h: number;
    dailyWriteLimit: number | null;
  }[];
  /** The agents' activity log, filled by tests; `conflict` makes an undo without force answer 409 UNDO_CONFLICT. */
  activity: {
    id: string;
    workspaceId: string;
    summary: string;
    createdAt: string;
    undoable: boolean;
    targetId?: string;
    targetTitle?: string;
    tokenId?: string;
    tokenName?: string;
    source?: string;
    userId?: string;
    undoneAt?: string;
    conflict?: boolean;
  }[];
  /** The AI routes' switches and answers (ai.mjs). */
  ai: TestAiState;
  [more: string]: unknown;
}

export interface TestServerOptions {
  /** Reuse a CA (and its leaf) made by makeTestCa. */
  ca?: TestCa;
  tls?: boolean;
  port?: number;
  /** Origins that get CORS answers; default ["norvane://app"]. */
  origins?: string[];
  /** Serve this built folder same-origin (browser mode, cookie sessions). */
  staticDir?: string;
  info?: Record<string, unknown>;
  health?: { status?: number; body?: unknown };
  consent?: { outcome?: string; email?: string; name?: string };
  memberLimit?: number;
  maxFileBytes?: number;
  imagesOnly?: boolean;
  quotaBytes?: number;
  now?: () => number;
  /** Offer end-to-end encryption (`features.e2ee`). */
  e2ee?: boolean;
}

export interface TestWorkspaceKeyRecord {
  currentEpoch: number;
  epochs: { epoch: number; chain: string | null; roster: string }[];
  grants: { userId: string; publicKey: string; epoch: number; wrappedKey: string; ephemeralPublic: string; grantedBy: string; granterPublicKey: string }[];
  admissions: { epoch: number; userId: string; record: string }[];
  anchors: Map<string, string>;
  unsealing: string[];
}

export interface TestWorkspaceKeys {
  /** Grants re-made with the server's own key pair and key, under the real granter's id. */
  mitmGrants: boolean;
  /** The caller's anchor left out, another person's, or 65 random bytes. */
  anchor: 'withhold' | 'swap' | 'garbage' | null;
  /** Waiting members listed with the server's public key beside their real fingerprint. */
  mitmWaiting: boolean;
  /** Every new epoch refused with EPOCH_CONFLICT. */
  epochConflict: boolean;
  of(workspaceId: string): TestWorkspaceKeyRecord;
  announce(workspaceId: string): void;
  setRole(workspaceId: string, userId: string, role: string | null): void;
  removeMember(workspaceId: string, userId: string): void;
}

export interface TestSync {
  /** The server's state of a document, or null. */
  state(name: string): Uint8Array | null;
  /** The server's document as a fresh Y.Doc (the test server's own Yjs). */
  doc(name: string): unknown;
  /** A change made elsewhere, sent to the document's clients when it is open. */
  change(name: string, update: Uint8Array): void;
  /** Changes a member's role (null removes them) and closes that user's sync sockets with 4001. */
  setRole(workspaceId: string, userId: string, role: string | null): void;
  dropSockets(): void;
  socketCount(): number;
  names(): string[];
  frames(): Uint8Array[];
}

export interface TestSealedMark {
  requests: number;
  frames: number;
}

export interface TestSealed {
  mark(): TestSealedMark;
  /** Where each text shows up in what the server holds and what it received after `since`. */
  scan(texts: string[], options?: { since?: TestSealedMark }): { where: string; text: string }[];
  unsealing(): string[];
}

/** A member's role changed (null: removed) or a member taken out, closing their sync sockets. */
export interface TestWorkspaceSwitches {
  setRole(workspaceId: string, userId: string, role: string | null): void;
  remove(workspaceId: string, userId: string): void;
}

export interface TestAiState {
  fail: null | 'AI_CONCURRENCY_LIMIT' | 'AI_DISABLED' | 500;
  /** Pieces written before the connection is cut; null: never. */
  cutAfter: number | null;
  assistPieces: (string | Buffer)[] | null;
  chatEvents: Record<string, unknown>[] | null;
  /** Raw event-stream text, sent instead of `chatEvents`. */
  chatFrames: (string | Buffer)[] | null;
  summary: unknown;
}

export interface TestAiSwitches {
  /** What the server's description says under `features.ai`; null says nothing. */
  announce(ai: { enabled: boolean; model?: string } | null): void;
  reset(): void;
}

/** One turn of the fake model provider (ai-provider.mjs). */
export interface TestProviderTurn {
  text?: string[];
  toolCalls?: { id: string; name: string; input?: unknown }[];
  finishReason?: string;
  /** A refusal with the vendor's error body. */
  status?: number;
  message?: string;
  /** The stream stops after its pieces and stays open until the client goes away. */
  hold?: boolean;
  /** A non-streamed answer followed by a "data: [DONE]" line. */
  trailingDone?: boolean;
}

export interface TestProviderSwitches {
  readonly calls: { protocol: 'openai' | 'anthropic'; headers: Record<string, string | string[] | undefined>; body: any }[];
  script(...turns: TestProviderTurn[]): void;
  reset(): void;
}

export interface TestServer {
  sync: TestSync;
  ai: TestAiSwitches;
  provider: TestProviderSwitches;
  sealed: TestSealed;
  workspaces: TestWorkspaceSwitches;
  url: string;
  port: number;
  certFile: string | null;
  caFile: string | null;
  spki: string | null;
  ca: TestCa | null;
  requests: SeenRequest[];
  outbox: Mail[];
  faults: { rules: FaultRule[]; add(rule: FaultRule): FaultRule; clear(): void };
  state: TestServerState;
  route(method: string, path: string | RegExp, handler: (ctx: RouteContext) => unknown): void;
  onUpgrade(handler: (req: IncomingMessage, socket: Duplex, head: Buffer) => void): void;
  close(): Promise<void>;
}

export function startTestServer(options?: TestServerOptions): Promise<TestServer>;
export const DEFAULT_ORIGINS: string[];
