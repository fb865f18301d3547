// Reading typed or pasted numbers in a locale: "1,234.5" (en-US) and "1.234,5" (de-DE) are both 1234.5.

const separators = new Map<string, { group: string; decimal: string }>();

function localeSeparators(locale: string): { group: string; decimal: string } {
  let found = separators.get(locale);
  if (!found) {
    const parts = new Intl.NumberFormat(locale).formatToParts(12345.6);
    found = {
      group: parts.find((part) => part.type === 'group')?.value ?? ',',
      decimal: parts.find((part) => part.type === 'decimal')?.value ?? '.',
    };
    separators.set(locale, found);
  }
  return found;
}

// Digits and points in one run; other characters only before or after it, so "12abc" reads 12 but a letter between
// digits ("1e3") makes no number.
const NUMBER_RUN = /^[^\d.]*?(\d*\.?\d*)[^\d.]*$/;

/** The number a text names in the locale, or null when it names none. */
export function readNumber(text: string, locale: string): number | null {
  let rest = text.replace(/\s+/g, '');
  if (rest === '') return null;
  let negative = false;
  if (rest.startsWith('-') || rest.startsWith('\u2212')) {
    negative = true;
    rest = rest.slice(1);
  } else if (rest.startsWith('(') && rest.endsWith(')')) {
    negative = true;
    rest = rest.slice(1, -1);
  }
  const { group, decimal } = localeSeparators(locale);
  // Locales grouping with a (narrow) no-break space had it removed with the white space already.
  if (group.trim() !== '') rest = rest.split(group).join('');
  rest = rest.split(decimal).join('.');
  const match = NUMBER_RUN.exec(rest);
  if (!match || !/\d/.test(match[1])) return null;
  const value = Number(match[1]);
  if (!Number.isFinite(value)) return null;
  return negative ? -value : value;
}
