// Writing ZIP archives for export and backup, streamed by fflate's `Zip` into a list of chunks as entries are added.
// Media that are already compressed are stored; everything else is deflated at level 6.
import { Zip, ZipDeflate, ZipPassThrough } from 'fflate';
import { TransferError } from './transfer-error';

const STORED_MIME = new Set([
  'image/png',
  'image/jpeg',
  'image/webp',
  'image/gif',
  'image/avif',
  'image/heic',
  'image/heif',
  'application/pdf',
  'application/zip',
  'application/gzip',
  'application/x-7z-compressed',
  'font/woff',
  'font/woff2',
]);

const STORED_EXTENSIONS = new Set(
  (
    'png jpg jpeg webp gif avif heic heif mp4 m4v mov webm mkv mp3 m4a aac ogg opus flac pdf zip gz bz2 xz 7z rar br ' +
    'zst woff woff2 docx xlsx pptx epub'
  ).split(' '),
);

/** Whether an entry is deflated: by its MIME type when that decides, else by the path's extension. */
export function shouldCompress(path: string, mime?: string): boolean {
  const type = (mime ?? '').toLowerCase().split(';')[0].trim();
  if (type === 'image/svg+xml' || type.startsWith('text/')) return true;
  if (STORED_MIME.has(type) || type.startsWith('video/')) return false;
  if (type.startsWith('audio/')) return type === 'audio/wav' || type === 'audio/x-wav';
  const dot = path.lastIndexOf('.');
  const extension = dot > path.lastIndexOf('/') ? path.slice(dot + 1).toLowerCase() : '';
  return !STORED_EXTENSIONS.has(extension);
}

export interface ZipAddOptions {
  compress?: boolean;
  mime?: string;
}

export class ZipWriter {
  private readonly chunks: Uint8Array[] = [];
  private readonly zip: Zip;
  private failure: unknown = null;
  private finished = false;

  constructor() {
    this.zip = new Zip((error, chunk) => {
      if (error) this.failure ??= error;
      else this.chunks.push(chunk);
    });
  }

  add(path: string, content: string | Uint8Array, options: ZipAddOptions = {}): void {
    this.raiseFailure();
    if (this.finished) {
      throw new TransferError('invalid-zip', 'Cannot add entries after finishing a ZIP archive.');
    }
    const data = typeof content === 'string' ? new TextEncoder().encode(content) : content;
    const compress = options.compress ?? shouldCompress(path, options.mime);
    const entry = compress ? new ZipDeflate(path, { level: 6 }) : new ZipPassThrough(path);
    this.zip.add(entry);
    entry.push(data, true);
    this.raiseFailure();
  }

  /** The whole archive as one byte array. */
  finish(): Uint8Array {
    this.end();
    const total = this.chunks.reduce((sum, chunk) => sum + chunk.length, 0);
    const out = new Uint8Array(total);
    let at = 0;
    for (const chunk of this.chunks) {
      out.set(chunk, at);
      at += chunk.length;
    }
    return out;
  }

  /** The whole archive as a file, without joining its chunks in memory. */
  toBlob(): Blob {
    this.end();
    return new Blob(this.chunks as BlobPart[], { type: 'application/zip' });
  }

  private end(): void {
    if (!this.finished) {
      this.finished = true;
      this.zip.end();
    }
    this.raiseFailure();
  }

  private raiseFailure(): void {
    if (this.failure) throw this.failure;
  }
}
