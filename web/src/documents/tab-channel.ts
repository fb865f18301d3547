// The broadcast channel that keeps one workspace's tabs in step: "quillbranch:ws:" + workspace id.
//
// Messages (structured-cloned objects), each with s = the sender's store id when it knows one:
//   {t: "update", name, update}  an update of document `name` made or received in the sending tab
//   {t: "sync", name, sv}        the sender just loaded `name`; a tab that has it loaded answers with an "update"
//                                holding what the state vector `sv` lacks (only when longer than 2 bytes, which is
//                                the encoding of an empty update)
// A message whose s differs from the receiver's store id belongs to another store in the same origin and is ignored.
import { WORKSPACE_CHANNEL_PREFIX } from '../model/names/channel-names';

export type TabDocMessage =
  | { t: 'update'; name: string; update: Uint8Array; s?: string }
  | { t: 'sync'; name: string; sv: Uint8Array; s?: string };

/** The part of BroadcastChannel the manager uses, so tests can pass a fake. */
export interface TabChannel {
  postMessage(message: TabDocMessage): void;
  onmessage: ((event: { data: unknown }) => void) | null;
  close(): void;
}

export function workspaceChannelName(workspaceId: string): string {
  return WORKSPACE_CHANNEL_PREFIX + workspaceId;
}

export function browserChannel(name: string): TabChannel | null {
  if (typeof BroadcastChannel === 'undefined') return null;
  return new BroadcastChannel(name) as unknown as TabChannel;
}

export function isTabDocMessage(value: unknown): value is TabDocMessage {
  if (typeof value !== 'object' || value === null) return false;
  const message = value as Record<string, unknown>;
  if (typeof message.name !== 'string') return false;
  if (message.t === 'update') return message.update instanceof Uint8Array;
  if (message.t === 'sync') return message.sv instanceof Uint8Array;
  return false;
}
