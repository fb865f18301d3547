// The upload part of the workspace's sync status line, following its queue; null when uploads have nothing to say.
import { useCallback, useSyncExternalStore } from 'react';
import type { BlobUploadQueue } from './upload-queue';
import { uploadStatusLine } from './upload-texts';

export function useUploadStatusLine(queue: Pick<BlobUploadQueue, 'paused' | 'counts'> | null | undefined): string | null {
  const subscribe = useCallback(
    (listener: () => void) => {
      if (!queue) return () => undefined;
      const stops = [queue.paused.subscribe(listener), queue.counts.subscribe(listener)];
      return () => stops.forEach((stop) => stop());
    },
    [queue],
  );
  const read = () => (queue ? uploadStatusLine(queue.paused.get(), queue.counts.get()) : null);
  return useSyncExternalStore(subscribe, read, read);
}
