// What the delete-for-good questions say. A workspace on a server loses the content here at once and on the server
// 30 days later (the server keeps it that long), so its wording says both.

const count = (n: number) => (n === 1 ? '1 item' : n + ' items');

/** "Empty trash": how many entries go, each with everything inside it. */
export function emptyTrashDescription(entries: number, onServer: boolean): string {
  if (onServer) return count(entries) + " and everything inside will be deleted from this device now, and from the server after 30 days. This can't be undone.";
  return count(entries) + " and everything inside will be deleted from this device. This can't be undone.";
}

/** "Delete forever" on one entry of the trash. */
export function deleteEntryDescription(onServer: boolean): string {
  if (onServer) return "It and everything inside it will be deleted from this device now, and from the server after 30 days. This can't be undone.";
  return "It and everything inside it will be removed from this device. This can't be undone.";
}

/** "Delete forever" on the banner of a trashed page. */
export function deletePageDescription(onServer: boolean): string {
  if (onServer) return "The page and its content will be deleted from this device now, and from the server after 30 days. This can't be undone.";
  return "The page and its content will be removed from this device. This can't be undone.";
}
