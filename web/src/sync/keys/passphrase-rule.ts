// What an encryption passphrase must be, and how strong the setup form says it is. Nothing is derived from a
// passphrase the rule refuses, so a short one costs no key work at all.

export const MIN_PASSPHRASE = 12;
export const PASSPHRASE_TOO_SHORT = 'Use at least 12 characters.';
export const PASSPHRASES_DIFFER = "The passphrases don't match.";
export const STRENGTH_LABELS = ['Too short', 'Weak', 'Fair', 'Good', 'Strong'] as const;

const length = (text: string) => [...text].length;

/** The refusal's text, or null when the passphrase may be used. */
export function passphraseProblem(passphrase: string): string | null {
  return length(passphrase) < MIN_PASSPHRASE ? PASSPHRASE_TOO_SHORT : null;
}

function characterClasses(text: string): number {
  return [/\p{Ll}/u, /\p{Lu}/u, /\p{Nd}/u, /[^\p{Ll}\p{Lu}\p{Nd}]/u].filter((pattern) => pattern.test(text)).length;
}

/** 0 (too short) to 4 (strong). */
export function passphraseStrength(passphrase: string): number {
  const n = length(passphrase);
  if (n < MIN_PASSPHRASE) return 0;
  const classes = characterClasses(passphrase);
  const words = passphrase.split(/\s+/).filter(Boolean).length;
  let strength = 1;
  if (n >= 16 || classes >= 3) strength++;
  if (n >= 20 || (classes >= 3 && n >= 14)) strength++;
  if (n >= 24 || words >= 4) strength++;
  return Math.min(strength, 4);
}
