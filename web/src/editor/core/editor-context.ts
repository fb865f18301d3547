// What the host gives an editor: the document and fragment it edits, the page key of its per-device state, and
// the callbacks of its features. A missing callback hides its feature.

import type { Node as PMNode } from '@tiptap/pm/model';
import type * as Y from 'yjs';
import type { EditorView } from '@tiptap/pm/view';
import type { DocPresence } from './doc-presence';

export interface PasteProgress {
  state: 'start' | 'progress' | 'done';
  done: number;
  total: number;
}

/** The error an upload callback throws when the file is too large for its kind. */
export class UploadSizeError extends Error {
  readonly code = 'too-large';
  constructor(message = 'This file is too large.') {
    super(message);
    this.name = 'UploadSizeError';
  }
}

export interface UploadedFile {
  /** A blob reference ("blob:" + 64 hex digits). */
  src: string;
  name?: string;
  size?: number | null;
  mime?: string;
}

/** What a block drawing a stored file ("blob:" or "eblob:") shows while it loads. */
export type BlobView = { status: 'loading' } | { status: 'ready'; url: string } | { status: 'missing' | 'error' };

/** A stored file's local copy, upload and server copy, as a page block shows them. */
export interface FileStatus {
  local: boolean;
  upload: {
    kind: 'none' | 'queued' | 'uploading' | 'offline' | 'retrying' | 'paused' | 'failed';
    nextAt?: number;
  };
  /** The paused or refusal text, for kinds "paused" and "failed". */
  uploadMessage?: string;
  /** null when not asked or the question failed. */
  onServer: boolean | null;
  canRemoveLocal: boolean;
}

/** The page's file services, for image, attachment and cover views. */
export interface PageFileCallbacks {
  /** Loads a file for display (retrying on screen in a syncing workspace); every state goes to `onChange`. */
  watchBlob(src: string, target: Element | null, onChange: (view: BlobView) => void): { retry(): void; stop(): void };
  /** Watches a file's status; `server` false asks the server nothing. Returns the unsubscribe function. */
  fileState(src: string, onChange: (status: FileStatus) => void, options?: { server?: boolean }): () => void;
  /** Opens or saves an attachment; "play" gives a playable address for audio and video. */
  openFile(src: string, name: string, mode: 'open' | 'play'): Promise<{ playUrl: string; type: string } | void>;
  removeLocalFile(src: string): Promise<void>;
  retryUpload(src: string): void;
  /** Puts a local file the server lacks back on the upload queue (a syncing workspace only). */
  recheckIfLocal?(hash: string): void;
  openSyncSettings(): void;
}

/** What a link preview brings a bookmark; pictures as stored blob references. */
export interface LinkPreview {
  title: string | null;
  description: string | null;
  image: string | null;
  favicon: string | null;
}

export interface LinkPreviewCallbacks {
  available(): boolean;
  /** null when there is no preview; rejects with the text to show (too many previews). */
  fetch(url: string, signal: AbortSignal): Promise<LinkPreview | null>;
}

/** A page offered by the page and mention menus. */
export interface PageSearchResult {
  id: string;
  title: string;
  icon?: string;
  /** The titles of its ancestors, outermost first. */
  path: string[];
  /** "in " and the database's title for a row of a database. */
  note?: string;
}

/** What a page mention or page link shows of its page. */
export interface ResolvedPage {
  title: string;
  icon?: string;
  trashed: boolean;
}

export interface PageCallbacks {
  search(query: string): Promise<PageSearchResult[]>;
  /** The databases for the page menu's database mode ("Linked database"), ranked as pages are. */
  searchDatabases?(query: string): Promise<PageSearchResult[]>;
  /** The page as known now; null when it no longer exists, undefined while it is not known yet. */
  resolvePage(pageId: string): ResolvedPage | null | undefined;
  /** Creates a page with the title; its id. */
  createPage(title: string): Promise<string>;
  /** Calls the listener whenever answers of `resolvePage` may have changed; returns the way to stop. */
  watch?(listener: () => void): () => void;
}

/** What a view drawn by the host for a block gives back: told of changes, and taken down with the block. */
export interface HostViewHandle<P> {
  update?(props: P): void;
  destroy?(): void;
}

/** Draws a block's content into the element the editor gives it, once the block comes near the visible area. */
export interface HostBlockCallbacks<P> {
  render(element: HTMLElement, props: P): HostViewHandle<P> | void;
}

export interface CanvasFrameProps {
  frameId: string;
  pageId: string;
  title: string;
  caption: string;
  blockId: string;
  editable: boolean;
  setCaption(caption: string): void;
  /** Removes the block. */
  remove(): void;
  /** The block's clipboard HTML. */
  clipboardHtml(): string;
}

/** A frame a pasted link names. */
export interface FrameLinkTarget {
  pageId: string;
  frameId: string;
  /** The frame's title where the host knows it. */
  title?: string;
}

export interface CanvasFrameCallbacks extends HostBlockCallbacks<CanvasFrameProps> {
  /** The host page. */
  pageId?: string;
  /** The page's frames in reading order, for the slash menu. */
  list?(): { frameId: string; title: string }[];
  /** The frame a pasted text names when it is a frame link this page may show; null otherwise. */
  parseLink?(text: string): FrameLinkTarget | null;
}

export interface DatabaseBlockProps {
  databaseId: string;
  editable: boolean;
}

export interface DailyTasksBlockProps {
  sources: string;
  day: string;
  editable: boolean;
  setSources(sources: string): void;
  setDay(day: string): void;
}

export type WritingHelpAction = 'custom' | 'improve' | 'fix' | 'shorter' | 'longer' | 'summarize' | 'continue' | 'translate';

/** What the writing help asks the AI for. */
export interface WritingHelpRequest {
  action: WritingHelpAction;
  instruction?: string;
  /** The selected content as Markdown; empty without a selection. */
  selection: string;
  contextBefore: string;
  contextAfter: string;
}

/** Blocks handed to the chat. */
export interface AskedBlocks {
  blockIds: string[];
  blockCount: number;
  preview: string;
  markdown: string;
}

/** The page's AI, as the editor may use it. */
export interface NoticeAction {
  label: string;
  run(): void;
}

export interface EditorAiCallbacks {
  /** Whether AI can be used now. */
  available(): boolean;
  /** Why AI can't be used now, when it is more than a missing setup. */
  unavailableReason?(): string | undefined;
  /** Whether the chat can take blocks now. */
  chatAvailable?(): boolean;
  /** The answer's text pieces; ends quietly once `signal` aborts. */
  stream(request: WritingHelpRequest, signal: AbortSignal): AsyncIterable<string>;
  askBlocks?(blocks: AskedBlocks): void;
}

export interface EditorCallbacks {
  /** Writing help and handing blocks to the chat; without it both are left out. */
  ai?: EditorAiCallbacks;
  /** Draws canvas frame blocks; without it they read "Canvas frames are not available here". */
  canvasFrames?: CanvasFrameCallbacks;
  pages?: PageCallbacks;
  /** Copies the address of a block of this page. */
  onCopyBlockLink?: (blockId: string) => void;
  /** Adds the blocks (containers) at the end of another page; rejects when nothing was written there. */
  moveBlocksToPage?: (pageId: string, blocks: PMNode[]) => Promise<void>;
  /** Creates a page with the title holding the blocks (containers); its id. */
  turnIntoPage?: (title: string, blocks: PMNode[]) => Promise<string>;
  today?: () => Date;
  uploadImage?: (file: File) => Promise<UploadedFile>;
  uploadFile?: (file: File) => Promise<UploadedFile>;
  resolveBlobUrl?: (src: string) => Promise<string | null>;
  /** Absent where the page has no store (the blocks then show their "unavailable" texts). */
  files?: PageFileCallbacks;
  /** Hands bytes to the user as a file (the save dialog, or a download). */
  saveFile?: (blob: Blob, name: string) => Promise<void>;
  linkPreview?: LinkPreviewCallbacks;
  /** The person's recent icons, newest first, and recording a pick. */
  icons?: { recent(): string[]; record(value: string): void };
  /** The picture on the system clipboard, where the webview's paste carries none (the desktop host). */
  clipboardImage?: () => Promise<File | null>;
  /** Opens a web address outside the app. */
  openLink?: (url: string) => void;
  onOpenPage?: (pageId: string) => void;
  /** A short notice; `action` is a button it offers beside the text. */
  onNotice?: (text: string, action?: NoticeAction) => void;
  /** Turns a diagram's Mermaid code into shapes (canvas notes). */
  onMermaidConvert?: (code: string) => void;
  onPasteProgress?: (progress: PasteProgress) => void;
  /** Draws database blocks; without it they read "Databases are not available here". */
  databases?: HostBlockCallbacks<DatabaseBlockProps>;
  /** Draws daily-tasks blocks. */
  dailyTasks?: HostBlockCallbacks<DailyTasksBlockProps>;
  /** Carries out the slash items that need the host ("database", "board", "database-page", "linked-database", "daily"). */
  slashItem?: (id: string, view: EditorView) => void | Promise<void>;
  /** "Turn into database" on a table: the host makes the database of the rows and calls `replace` with its id. */
  turnTableIntoDatabase?: (rows: string[][], headerRow: boolean, replace: (databaseId: string) => boolean) => void;
  /** "Delete database" on an inline database block whose database lives on this page; trash is false when refused. */
  inlineDatabase?: { livesHere(databaseId: string): boolean; trash(databaseId: string): boolean };
  /** The text of a page whose only block is an empty paragraph. */
  emptyPageText?: string;
  locale?: string;
}

/** Per-device state outside the document; localStorage in the page, a map in tests. */
export interface KeyValueStorage {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

export interface EditorContext {
  doc: Y.Doc | null;
  fragment: Y.XmlFragment | null;
  pageKey: string;
  callbacks: EditorCallbacks;
  storage: KeyValueStorage;
  /** Told when content arrives that the schema does not accept; the host closes the editor. */
  onContentError?: () => void;
  /** Other people on the document, whose carets are drawn; without it none are. */
  presence?: DocPresence;
}

export function memoryStorage(): KeyValueStorage {
  const values = new Map<string, string>();
  return {
    getItem: (key) => values.get(key) ?? null,
    setItem: (key, value) => void values.set(key, value),
    removeItem: (key) => void values.delete(key),
  };
}

export function browserStorage(): KeyValueStorage {
  try {
    if (typeof localStorage !== 'undefined') return localStorage;
  } catch {
    // storage refused (private mode, sandbox): keep state for this session only
  }
  return memoryStorage();
}
