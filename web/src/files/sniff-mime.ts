// The type of a file from its first bytes. Declared types and names are whatever the sender chose; what is stored
// and served is what the bytes say, so a page can never be handed HTML dressed up as a picture.

export const OCTET_STREAM = 'application/octet-stream';

export const IMAGE_TYPES: readonly string[] = ['image/jpeg', 'image/png', 'image/webp', 'image/gif', 'image/avif'];
export const PLAYABLE_TYPES: readonly string[] = [
  'audio/mpeg', 'audio/mp4', 'audio/wav', 'audio/ogg', 'audio/flac', 'video/mp4', 'video/webm',
];

/** How many head bytes callers read. */
export const SNIFF_BYTES = 64;

const FTYP_BRANDS: Record<string, string> = {
  avif: 'image/avif', avis: 'image/avif',
  'M4A ': 'audio/mp4', 'M4B ': 'audio/mp4',
  isom: 'video/mp4', iso2: 'video/mp4', iso3: 'video/mp4', iso4: 'video/mp4', iso5: 'video/mp4', iso6: 'video/mp4',
  mp41: 'video/mp4', mp42: 'video/mp4', avc1: 'video/mp4', 'M4V ': 'video/mp4', dash: 'video/mp4', mmp4: 'video/mp4',
};

const PREFIXES: [string, string][] = [
  ['OggS', 'audio/ogg'],
  ['fLaC', 'audio/flac'],
  ['%PDF-', 'application/pdf'],
  ['ID3', 'audio/mpeg'],
];

function textAt(head: Uint8Array, offset: number, length: number): string | null {
  if (head.length < offset + length) return null;
  let text = '';
  for (let i = offset; i < offset + length; i++) text += String.fromCharCode(head[i]);
  return text;
}

function bytesAt(head: Uint8Array, offset: number, bytes: number[]): boolean {
  return head.length >= offset + bytes.length && bytes.every((byte, i) => head[offset + i] === byte);
}

/** First matching rule wins; anything unknown is an octet stream. */
export function sniffMime(head: Uint8Array): string {
  if (bytesAt(head, 0, [0xff, 0xd8, 0xff])) return 'image/jpeg';
  if (bytesAt(head, 0, [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a])) return 'image/png';
  const six = textAt(head, 0, 6);
  if (six === 'GIF87a' || six === 'GIF89a') return 'image/gif';
  if (textAt(head, 0, 4) === 'RIFF') {
    const form = textAt(head, 8, 4);
    if (form === 'WEBP') return 'image/webp';
    if (form === 'WAVE') return 'audio/wav';
  }
  if (textAt(head, 4, 4) === 'ftyp') {
    const brand = textAt(head, 8, 4);
    return (brand !== null && FTYP_BRANDS[brand]) || OCTET_STREAM;
  }
  for (const [prefix, type] of PREFIXES) if (textAt(head, 0, prefix.length) === prefix) return type;
  // An MPEG audio frame sync: eleven set bits, then a layer field that must not be "reserved".
  if (head.length >= 2 && head[0] === 0xff && (head[1] & 0xe0) === 0xe0) {
    return head[1] & 0x06 ? 'audio/mpeg' : OCTET_STREAM;
  }
  if (bytesAt(head, 0, [0x1a, 0x45, 0xdf, 0xa3]) && (textAt(head, 4, head.length - 4) ?? '').includes('webm')) {
    return 'video/webm';
  }
  return OCTET_STREAM;
}

/** Sniffs a file or blob from its head. */
export async function sniffBlob(blob: Blob): Promise<string> {
  return sniffMime(new Uint8Array(await blob.slice(0, SNIFF_BYTES).arrayBuffer()));
}

export const isImageType = (type: string): boolean => IMAGE_TYPES.includes(type);
export const isPlayableType = (type: string): boolean => PLAYABLE_TYPES.includes(type);
