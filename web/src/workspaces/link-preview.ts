// Link previews for bookmarks, from the workspace's server: the address is posted, its pictures fetched by token,
// prepared smaller and stored as blobs of the workspace. Only a rate limit is told; every other failure gives none.

import type { LinkPreview, LinkPreviewCallbacks } from '../editor/core/editor-context';
import { apiFetch, jsonBody } from '../session/connection';
import { WorkspaceRequestError } from '../session/errors';
import { LINK_PREVIEWS_PREFIX } from '../model/names/storage-keys';
import { setLinkPreviews } from './server-workspaces';

export const TOO_MANY_PREVIEWS = 'Too many previews, try again in a minute';
export const PREVIEW_IMAGE_SIDE = 1200;
export const PREVIEW_ICON_SIDE = 64;

export interface PreviewConditions {
  /** The workspace syncs with a server. */
  synced: boolean;
  /** The server offers previews (its `features.linkPreviews`). */
  serverOffers: boolean;
  /** Previews are switched on for the workspace. */
  switchedOn: boolean;
  /** The person's role in the workspace. */
  role: string | undefined;
  /** The page is sealed. */
  sealed: boolean;
}

export function previewsAvailable(conditions: PreviewConditions): boolean {
  return conditions.synced && conditions.serverOffers && conditions.switchedOn && conditions.role !== undefined && conditions.role !== 'viewer' && !conditions.sealed;
}

type SwitchStorage = Pick<Storage, 'getItem' | 'setItem' | 'removeItem'>;

const switchKey = (workspaceId: string) => LINK_PREVIEWS_PREFIX + workspaceId;
const deviceStorage = (): SwitchStorage | null => {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
};

/**
 * The workspace's link-preview switch as this device last set it. Previews start on, as a new server workspace
 * has them; only "off" is kept, so a device that never changed it asks and lets the server answer.
 */
export function linkPreviewsSwitchedOn(workspaceId: string, storage: SwitchStorage | null = deviceStorage()): boolean {
  try {
    return storage?.getItem(switchKey(workspaceId)) !== 'off';
  } catch {
    return true;
  }
}

/** Turns the workspace's previews on or off on the server, then keeps the switch on this device. */
export async function switchLinkPreviews(workspaceId: string, on: boolean, storage: SwitchStorage | null = deviceStorage()): Promise<void> {
  await setLinkPreviews(workspaceId, on);
  try {
    if (on) storage?.removeItem(switchKey(workspaceId));
    else storage?.setItem(switchKey(workspaceId), 'off');
  } catch {
    // Storage refused: the server holds the switch, and its answers still follow it.
  }
}

export interface LinkPreviewDeps {
  workspaceId: string;
  conditions(): PreviewConditions;
  /** Prepares a picture with its longest side at most `maxSide` and stores it; its "blob:" reference. */
  storePicture(picture: Blob, maxSide: number): Promise<string>;
  request?: typeof apiFetch;
}

interface Answer {
  title?: unknown;
  siteName?: unknown;
  description?: unknown;
  image?: { token?: unknown };
  icon?: { token?: unknown };
}

const textOrNull = (value: unknown): string | null => (typeof value === 'string' && value.trim() !== '' ? value : null);

export function createLinkPreview(deps: LinkPreviewDeps): LinkPreviewCallbacks {
  const request = deps.request ?? apiFetch;
  const path = '/api/v1/workspaces/' + encodeURIComponent(deps.workspaceId) + '/link-preview';

  const picture = async (token: unknown, maxSide: number, signal: AbortSignal): Promise<string | null> => {
    if (typeof token !== 'string' || token === '') return null;
    try {
      const response = await request(path + '/image', { method: 'POST', ...jsonBody({ token }), signal });
      return await deps.storePicture(await response.blob(), maxSide);
    } catch {
      return null;
    }
  };

  return {
    available: () => previewsAvailable(deps.conditions()),
    async fetch(url: string, signal: AbortSignal): Promise<LinkPreview | null> {
      if (!previewsAvailable(deps.conditions())) return null;
      let answer: Answer;
      try {
        const response = await request(path, { method: 'POST', ...jsonBody({ url }), signal });
        answer = (await response.json()) as Answer;
      } catch (error) {
        if (error instanceof WorkspaceRequestError && error.code === 'RATE_LIMITED') throw new Error(TOO_MANY_PREVIEWS);
        return null;
      }
      if (typeof answer !== 'object' || answer === null) return null;
      const [image, favicon] = await Promise.all([picture(answer.image?.token, PREVIEW_IMAGE_SIDE, signal), picture(answer.icon?.token, PREVIEW_ICON_SIDE, signal)]);
      return {
        title: textOrNull(answer.title) ?? textOrNull(answer.siteName),
        description: textOrNull(answer.description),
        image,
        favicon,
      };
    },
  };
}
