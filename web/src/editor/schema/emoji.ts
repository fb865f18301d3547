// Emoji, as the icons of callouts hold them.

// One emoji: a pictograph or keycap with its variation selectors, skin tones and joined parts, or a flag.
const EMOJI =
  /^(?:[\u{1F1E6}-\u{1F1FF}]{2}|[#*0-9]\uFE0F?\u20E3|\p{Extended_Pictographic}\uFE0F?(?:\p{Emoji_Modifier})?(?:\u200D\p{Extended_Pictographic}\uFE0F?(?:\p{Emoji_Modifier})?)*)/u;

export const DEFAULT_CALLOUT_ICON = '💡';

/** The emoji that the text starts with, or null. */
export function leadingEmoji(text: string): string | null {
  const match = EMOJI.exec(text);
  return match ? match[0] : null;
}

/** A callout icon is one emoji and nothing else. */
export function isCalloutIcon(value: unknown): value is string {
  return typeof value === 'string' && value !== '' && leadingEmoji(value) === value;
}
