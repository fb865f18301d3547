// The page's own look at the store before an owner gives it up: the worker may be the thing that is stuck, so the
// pool folder and the store-id marker are read directly from the origin-private file system.
import type { StoreIdCheck } from '../protocol';

export const POOL_FOLDER = '.quillbranch-sahpool';
export const STORE_ID_FILE = '.quillbranch-store-id';

type StorageWithDirectory = { getDirectory?: () => Promise<FileSystemDirectoryHandle> };

const isNotFound = (error: unknown) => error instanceof DOMException && error.name === 'NotFoundError';

async function readStore(storeId: string | undefined, getDirectory: () => Promise<FileSystemDirectoryHandle>): Promise<StoreIdCheck> {
  let root: FileSystemDirectoryHandle;
  try {
    root = await getDirectory();
    await root.getDirectoryHandle(POOL_FOLDER);
  } catch (error) {
    return isNotFound(error) ? 'evicted' : 'transient';
  }
  if (!storeId) return 'ok';
  try {
    const file = await (await root.getFileHandle(STORE_ID_FILE)).getFile();
    const text = (await file.text()).trim();
    if (text === '') return 'transient';
    return text === storeId ? 'ok' : 'evicted';
  } catch (error) {
    return isNotFound(error) ? 'evicted' : 'transient';
  }
}

export async function verifyStoreFromPage(
  storeId: string | undefined,
  { timeoutMs = 1000, storage = globalThis.navigator?.storage as StorageWithDirectory | undefined } = {},
): Promise<StoreIdCheck> {
  // A page without the origin-private file system cannot see the store at all, so it has nothing to object to.
  if (typeof storage?.getDirectory !== 'function') return 'ok';
  const getDirectory = storage.getDirectory.bind(storage);
  let timer: ReturnType<typeof setTimeout> | undefined;
  const timeout = new Promise<StoreIdCheck>((resolve) => (timer = setTimeout(() => resolve('transient'), timeoutMs)));
  try {
    return await Promise.race([readStore(storeId, getDirectory), timeout]);
  } finally {
    clearTimeout(timer);
  }
}
