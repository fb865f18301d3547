// Relative links between exported files, so that an export can be browsed where it is unpacked.

function segments(path: string): string[] {
  return path.split('/').filter((segment) => segment !== '' && segment !== '.');
}

/** The link from a file in folder `fromDir` to `to`. */
export function relativePath(fromDir: string, to: string): string {
  const from = segments(fromDir);
  const target = segments(to);
  let common = 0;
  while (common < from.length && common < target.length && from[common] === target[common]) common++;
  const parts = [...from.slice(common).map(() => '..'), ...target.slice(common)];
  return parts.length ? parts.join('/') : '.';
}

/** A link path that Markdown reads back as it is: brackets would end a link target. */
export function encodeLinkPath(path: string): string {
  return path
    .split('/')
    .map((segment) => encodeURIComponent(segment).replace(/\(/g, '%28').replace(/\)/g, '%29'))
    .join('/');
}
