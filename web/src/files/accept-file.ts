// The check of a file put into a page as an attachment: size, the images-only rule and the stored type all come
// from the bytes, never from the name or the type the file declares.
import { cleanAttachmentName } from '../editor/schema/attributes';
import { limitMib } from './limits';
import { isImageType, sniffBlob } from './sniff-mime';
import { isSealedFileError, type StoredFile } from './store-file';

export interface AcceptedFile {
  src: string;
  name: string;
  size: number;
  mime: string;
}

export interface AcceptFileOptions {
  maxBytes: number;
  /** An images-only server. */
  oldServer?: boolean;
  put: (file: File) => Promise<Partial<StoredFile> & { hash: string }>;
  notify?: (text: string) => void;
}

function refuse(text: string, notify?: (text: string) => void): never {
  notify?.(text);
  throw new Error(text);
}

export async function acceptFile(file: File, options: AcceptFileOptions): Promise<AcceptedFile> {
  const name = cleanAttachmentName(file.name);
  if (file.size === 0) refuse(`${name} is empty`, options.notify);
  const mime = await sniffBlob(file);
  if (options.oldServer && !isImageType(mime)) refuse('This server only accepts images', options.notify);
  if (file.size > options.maxBytes) refuse(`${name} is larger than the ${limitMib(options.maxBytes)} MB limit`, options.notify);
  let stored;
  try {
    stored = await options.put(new File([file], file.name, { type: mime }));
  } catch (error) {
    refuse(isSealedFileError(error) ? error.message : `Could not save ${name}. Try again.`, options.notify);
  }
  return { src: stored.src ?? 'blob:' + stored.hash, name, size: file.size, mime };
}
