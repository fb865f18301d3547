// Kinds of links a page can hold; the numbers are stored in page_link.kind.
export const LinkKind = {
  mention: 1,
  pageLink: 2,
  canvasFrame: 3,
  url: 4,
  database: 5,
  date: 6,
} as const;

export type LinkKind = (typeof LinkKind)[keyof typeof LinkKind];
