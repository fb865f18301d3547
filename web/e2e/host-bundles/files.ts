// The figures of bench/files.sh as one script for the real host's page (WebKitGTK): the benchmark bundles this
// file and evaluates it there, then calls `window.filesProbe`. Never part of the application builds.
import { decodeDrawEncode, fetchStoreRun, photoPng } from '../../../bench/files/page';
import { MemoryStore } from '../../src/store/memory/memory-store';

// The host's own store lives behind its data worker; the probe keeps what it fetches in the page.
const store = new MemoryStore();

const probe = {
  fetchStore: (serverUrl: string, token: string, workspaceId: string, hash: string) => fetchStoreRun(store, serverUrl, token, workspaceId, hash),
  /** Makes a photo and times the page-side baseline of its preparation; the photo is kept for the paste. */
  async photoBaseline(seed: number) {
    const photo = await photoPng(seed);
    (window as unknown as { __photo: Blob }).__photo = photo;
    return { inputBytes: photo.size, ...(await decodeDrawEncode(photo)) };
  },
};

(window as unknown as { filesProbe: typeof probe }).filesProbe = probe;
