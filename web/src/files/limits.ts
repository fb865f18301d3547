// Which upload limit applies where. Local workspaces take what the local store takes; a syncing workspace takes
// what its server says, never more than the local store could keep.
import { PLAIN_BLOB_LIMIT, UPLOAD_FALLBACK_LIMIT } from '../model/blob-ref';
import type { ServerInfo } from '../session/server-info-shape';

export const MIB = 1048576;

/** The upload limit in bytes; `info` undefined or null means the server information is not loaded. */
export function uploadLimit(syncs: boolean, info: ServerInfo | null | undefined): number {
  if (!syncs || !info) return PLAIN_BLOB_LIMIT;
  if (!info.limits) return UPLOAD_FALLBACK_LIMIT;
  const max = info.limits.maxFileBytes;
  return max === undefined ? UPLOAD_FALLBACK_LIMIT : Math.min(max, PLAIN_BLOB_LIMIT);
}

/** A server that states no limits at all is an old one that takes only pictures. */
export function imagesOnlyServer(syncs: boolean, info: ServerInfo | null | undefined): boolean {
  return syncs && Boolean(info) && info!.limits === undefined;
}

/** MiB with one decimal ("10.5"), as sizes are told. */
export const mibOneDecimal = (bytes: number): string => (bytes / MIB).toFixed(1);

/** A limit in MiB to one decimal with a trailing ".0" dropped ("10", "10.5"). */
export const limitMib = (bytes: number): string => mibOneDecimal(bytes).replace(/\.0$/, '');
