// The native mirror as the data worker's open sequence sees it (the seam of store/worker/mirror-seam.ts).

import type { MirrorSeam, MirrorSession } from '../store/worker/mirror-seam';
import { DirectSession, xhrPost, type SyncPost } from './direct-session';
import { fetchNativeState, startMirrorClient } from './start';
import { createMirrorTransport, type Fetch } from './transport';

export interface NativeMirrorOptions {
  fetch?: Fetch;
  post?: SyncPost;
}

export function createNativeMirror(options: NativeMirrorOptions = {}): MirrorSeam {
  const transportOf = (connection: Parameters<typeof createMirrorTransport>[0]) => createMirrorTransport(connection, options.fetch);
  return {
    requestState: (connection) => fetchNativeState(transportOf(connection)),
    async start({ db, connection, state, post }): Promise<MirrorSession> {
      const started = await startMirrorClient({
        plain: db,
        transport: transportOf(connection),
        nativeState: state,
        onRestoreProgress: ({ rows, bytes }) => post({ event: 'restore', rows, bytes }),
        onStatus: (status) => post({ event: 'mirror', status }),
      });
      return {
        handle: started.db,
        flush: (timeoutMs) => (started.mirror ? started.mirror.flush(timeoutMs) : Promise.resolve(true)),
        status: () => started.status(),
      };
    },
    openDirect: async (connection) => {
      const session = DirectSession.open(connection, options.post ?? xhrPost);
      return { handle: session, storeId: session.storeId };
    },
  };
}
