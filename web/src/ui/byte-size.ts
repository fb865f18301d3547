// Sizes as the interface shows them: "{n} B" under 1024, then KB, MB, GB, TB with one decimal below 10.
const UNITS = ['KB', 'MB', 'GB', 'TB'];

export function formatByteSize(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  let value = bytes / 1024;
  let unit = 0;
  while (value >= 1024 && unit < UNITS.length - 1) {
    value /= 1024;
    unit++;
  }
  return `${value < 10 ? value.toFixed(1) : Math.round(value)} ${UNITS[unit]}`;
}
