// File and folder names for exported titles: safe on every file system, unique without regard to case.

export const MAX_NAME_LENGTH = 100;

const RESERVED = /^(con|prn|aux|nul|com[1-9]|lpt[1-9])$/i;
// Control characters and the characters some file system refuses.
// eslint-disable-next-line no-control-regex
const UNSAFE = /[\u0000-\u001f\u007f/\\:*?"<>|]/g;

function trimDotsAndBlanks(text: string): string {
  return text.replace(/^[\s.]+/, '').replace(/[\s.]+$/, '');
}

function trimEnd(text: string): string {
  return text.replace(/[\s.]+$/, '');
}

/** One path segment made from a title. */
export function safeFileName(title: string, fallback = 'Untitled'): string {
  let name = trimDotsAndBlanks(title.replace(UNSAFE, '-'));
  name = trimEnd(Array.from(name).slice(0, MAX_NAME_LENGTH).join(''));
  if (!name) name = fallback;
  if (RESERVED.test(name.split('.')[0])) name = Array.from('_' + name).slice(0, MAX_NAME_LENGTH).join('');
  return name;
}

function normaliseDir(dir: string): string {
  return dir
    .replace(/\\/g, '/')
    .split('/')
    .filter((segment) => segment !== '' && segment !== '.')
    .join('/');
}

function join(dir: string, name: string): string {
  const base = normaliseDir(dir);
  return base ? `${base}/${name}` : name;
}

/** The name with " (n)" after it, the name cut first so that both stay within one segment's length. */
function numbered(name: string, n: number): string {
  if (n === 1) return name;
  const suffix = ` (${n})`;
  const room = MAX_NAME_LENGTH - suffix.length;
  const cut = trimEnd(Array.from(name).slice(0, room).join('')) || 'Untitled';
  return cut + suffix;
}

/** A free "{dir}/{name}{extension}", reserved in `used` (which holds lower-cased paths). */
export function uniquePath(dir: string, title: string, extension: string, used: Set<string>): string {
  const name = safeFileName(title);
  for (let n = 1; ; n++) {
    const path = join(dir, numbered(name, n) + extension);
    if (!used.has(path.toLowerCase())) {
      used.add(path.toLowerCase());
      return path;
    }
  }
}

export function uniqueFolder(dir: string, title: string, used: Set<string>): string {
  return uniquePath(dir, title, '', used);
}

/** A page's file and the folder of its children, the same name free for both. */
export function uniqueFileAndFolder(
  dir: string,
  title: string,
  extension: string,
  used: Set<string>,
): { filePath: string; dirPath: string } {
  const name = safeFileName(title);
  for (let n = 1; ; n++) {
    const dirPath = join(dir, numbered(name, n));
    const filePath = dirPath + extension;
    if (!used.has(filePath.toLowerCase()) && !used.has(dirPath.toLowerCase())) {
      used.add(filePath.toLowerCase());
      used.add(dirPath.toLowerCase());
      return { filePath, dirPath };
    }
  }
}
