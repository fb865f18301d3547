// "data:" images are not kept in pages: their bytes become blobs when a store is at hand, else they are dropped.

export interface DecodedImage {
  bytes: Uint8Array<ArrayBuffer>;
  mime: string;
}

const DATA_URL = /^data:([^,;]*)((?:;[^,;]*)*?)(;base64)?,(.*)$/is;
const IMAGE_TYPE = /^image\/(?:png|jpeg|gif|webp|avif)$/;

/** The bytes and media type of any data address, decoded here (the page's policy lets nothing fetch one); null when malformed. */
export function decodeDataUrl(url: string): DecodedImage | null {
  const match = DATA_URL.exec(url.trim());
  if (!match) return null;
  const [, mime, , base64, payload] = match;
  try {
    if (base64) {
      const binary = atob(payload.replace(/\s+/g, ''));
      const bytes = new Uint8Array(binary.length);
      for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
      return { bytes, mime: mime.toLowerCase() };
    }
    return { bytes: new TextEncoder().encode(decodeURIComponent(payload)), mime: mime.toLowerCase() };
  } catch {
    return null;
  }
}

/** The bytes and media type of a PNG, JPEG, GIF, WebP or AVIF data address; null for anything else. */
export function decodeDataImage(url: string): DecodedImage | null {
  const decoded = decodeDataUrl(url);
  return decoded && IMAGE_TYPE.test(decoded.mime) ? decoded : null;
}
