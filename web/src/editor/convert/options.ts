// What callers of the converters can say about the world outside the page.

import type { TableClamp } from '../schema';

export interface ExportOptions {
  /** The address to write for a linked page; "qb:page:" + id when absent or undefined. */
  pageHref?: (pageId: string) => string | undefined;
  pageTitle?: (pageId: string) => string | undefined;
  /** The address to write for a database; "norvane:db/" + id when absent or undefined. */
  databaseHref?: (databaseId: string) => string | undefined;
  databaseTitle?: (databaseId: string) => string | undefined;
  /** Turns a blob reference into a file path or address in the export. */
  blobHref?: (ref: string, kind: 'image' | 'attachment', fileName: string) => string | undefined;
  /** Writes a link whose text equals its address as the bare address. */
  selfLinksAsText?: boolean;
}

export type ResolvedLink =
  | { kind: 'page'; pageId: string }
  | { kind: 'attachment'; src: string; name: string; size: number | null; mime: string }
  | { kind: 'database'; databaseId: string }
  | { kind: 'url'; url: string };

export interface ImportOptions {
  /** {src, alt?} to use, null to drop the image keeping its alt text, undefined to keep the URL. */
  resolveImage?: (url: string, alt: string) => { src: string; alt?: string } | null | undefined;
  resolveLink?: (url: string, text: string, alone: boolean) => ResolvedLink | undefined;
  onTableClamped?: (clamp: TableClamp) => void;
  /**
   * Stores the bytes of a "data:" image and returns its blob reference; without it, or when it returns null,
   * such images are dropped and `onDataImagesDropped` is told how many.
   */
  storeDataImage?: (bytes: Uint8Array, mime: string) => string | null;
  onDataImagesDropped?: (count: number) => void;
}
