// Paths of imported files: normalised the one way every planner and the executor compare them.
import { isSkippedPath, type ImportFile } from '../zip-reader';

/** "/"-separated, without empty and "." segments; null for a path with ".." or a NUL character. */
export function normalizeImportPath(path: string): string | null {
  if (path.includes('\u0000')) return null;
  const segments = path.replace(/\\/g, '/').split('/').filter((segment) => segment !== '' && segment !== '.');
  if (segments.includes('..')) return null;
  return segments.join('/');
}

export function dirOf(path: string): string {
  const slash = path.lastIndexOf('/');
  return slash < 0 ? '' : path.slice(0, slash);
}

export function fileNameOf(path: string): string {
  return path.slice(path.lastIndexOf('/') + 1);
}

export function extensionOf(path: string): string {
  const name = fileNameOf(path);
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(dot + 1).toLowerCase() : '';
}

export function stemOf(path: string): string {
  const name = fileNameOf(path);
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(0, dot) : name;
}

export function withoutExtension(path: string): string {
  const dir = dirOf(path);
  return dir ? `${dir}/${stemOf(path)}` : stemOf(path);
}

export function joinPath(dir: string, name: string): string {
  return dir ? `${dir}/${name}` : name;
}

export function isMarkdownPath(path: string): boolean {
  const extension = extensionOf(path);
  return extension === 'md' || extension === 'markdown';
}

/** A relative reference resolved against a folder; null when it climbs above the root. */
export function resolveRelative(dir: string, reference: string): string | null {
  const out = dir ? dir.split('/') : [];
  for (const segment of reference.replace(/\\/g, '/').split('/')) {
    if (segment === '' || segment === '.') continue;
    if (segment === '..') {
      if (!out.length) return null;
      out.pop();
    } else out.push(segment);
  }
  return out.join('/');
}

export function safeDecode(text: string): string {
  try {
    return decodeURIComponent(text);
  } catch {
    return text;
  }
}

/** Normalised, skipped names left out, the first of paths equal without regard to case kept, sorted by path. */
export function normalizeFiles(files: readonly ImportFile[], skip: (path: string) => boolean = isSkippedPath): ImportFile[] {
  const seen = new Set<string>();
  const out: ImportFile[] = [];
  for (const file of files) {
    const path = normalizeImportPath(file.path);
    if (!path || skip(path)) continue;
    const key = path.toLowerCase();
    if (seen.has(key)) continue;
    seen.add(key);
    out.push({ path, size: file.size, bytes: () => file.bytes() });
  }
  return out.sort((a, b) => (a.path < b.path ? -1 : a.path > b.path ? 1 : 0));
}
