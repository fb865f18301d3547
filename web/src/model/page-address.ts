// The page's own link forms, as documents, Markdown exports and the assistant's answers hold them:
// "qb:page:<page id>" for a page, "qb:date:<YYYY-MM-DD>" for a day and "norvane:db/<database id>" for a database.
// They are stored text, so their spelling never changes.

/** The scheme of the page and day forms; a Markdown autolink in it is never a bookmark. */
export const PAGE_SCHEME = 'qb:';
export const PAGE_ADDRESS = 'qb:page:';
export const DATE_ADDRESS = 'qb:date:';
export const DATABASE_ADDRESS = 'norvane:db/';

export function pageAddress(pageId: string): string {
  return PAGE_ADDRESS + pageId;
}

export function dateAddress(day: string): string {
  return DATE_ADDRESS + day;
}

export function databaseAddress(databaseId: string): string {
  return DATABASE_ADDRESS + databaseId;
}

/** True for the page's own link forms. */
export function isPageAddress(url: string): boolean {
  return url.startsWith(PAGE_ADDRESS) || url.startsWith(DATE_ADDRESS) || url.startsWith(DATABASE_ADDRESS);
}
