// The storage settings' upload problems: a paused queue, files the server is asked again for, and files it
// refused. Shown only while there is one of those.
import { useState, useSyncExternalStore } from 'react';
import type { Observable } from '../documents/observable';
import { formatByteSize } from '../ui/byte-size';
import { Button } from '../ui/button';
import type { BlobUploadQueue, FailedEntry, RetryingEntry } from './upload-queue';
import { kindLabel, pausedText, refusalReason, refusedFileName, refusedText, retryingText, retryReason, triedText } from './upload-texts';

export const NO_LOCAL_COPY = 'This file is no longer on this device.';
export const DOWNLOAD_SAVE_FAILED = 'Could not save the file. Try again.';

export type ProblemsQueue = Pick<BlobUploadQueue, 'paused' | 'failed' | 'retrying' | 'resume' | 'retry' | 'retryNow' | 'retryAll' | 'retryAllNow'>;

export interface UploadProblemsProps {
  queue: ProblemsQueue;
  getBlob(hash: string): Promise<Blob | null>;
  saveFile(blob: Blob, name: string): Promise<void>;
  /** The workspace's upload limit, for the text of a file too large. */
  uploadLimit: number;
  formatTime?: (ms: number) => string;
}

function useValue<T>(value: Observable<T>): T {
  return useSyncExternalStore((listener) => value.subscribe(listener), value.get, value.get);
}

const shortHash = (hash: string) => hash.slice(0, 8);
const clockTime = (ms: number) => new Date(ms).toLocaleTimeString(undefined, { hour: '2-digit', minute: '2-digit' });

function RetryingRow({ entry, queue, formatTime }: { entry: RetryingEntry; queue: ProblemsQueue; formatTime: (ms: number) => string }) {
  const reason = retryReason(entry);
  const line = [triedText(entry.attempts), ...(reason ? [reason] : []), formatTime(entry.nextAt)].join(' · ');
  return (
    <li data-upload-retrying={entry.hash} className="flex items-center gap-3 py-2">
      <div className="min-w-0 flex-1">
        <div className="text-sm">File {shortHash(entry.hash)}</div>
        <div className="text-xs opacity-70">{line}</div>
      </div>
      <Button variant="outline" size="sm" onClick={() => void queue.retryNow(entry.hash)}>
        Retry now
      </Button>
    </li>
  );
}

function RefusedRow({ entry, props }: { entry: FailedEntry; props: UploadProblemsProps }) {
  const [note, setNote] = useState<string | null>(null);
  async function download() {
    setNote(null);
    const blob = await props.getBlob(entry.hash).catch(() => null);
    if (!blob) return setNote(NO_LOCAL_COPY);
    try {
      await props.saveFile(blob, refusedFileName(entry.hash, entry.mime));
    } catch {
      setNote(DOWNLOAD_SAVE_FAILED);
    }
  }
  return (
    <li data-upload-refused={entry.hash} className="flex items-center gap-3 py-2">
      <div className="min-w-0 flex-1">
        <div className="text-sm">
          {kindLabel(entry.mime)} · {formatByteSize(entry.size)}
        </div>
        <div className="text-xs opacity-70">{refusalReason(entry, props.uploadLimit)}</div>
        {note && (
          <div role="alert" className="text-xs text-red-600">
            {note}
          </div>
        )}
      </div>
      <Button variant="ghost" size="sm" onClick={() => void download()}>
        Download
      </Button>
      <Button variant="outline" size="sm" onClick={() => void props.queue.retry(entry.hash)}>
        Retry
      </Button>
    </li>
  );
}

export function UploadProblems(props: UploadProblemsProps) {
  const { queue } = props;
  const paused = useValue(queue.paused);
  const failed = useValue(queue.failed);
  const retrying = useValue(queue.retrying);
  const formatTime = props.formatTime ?? clockTime;
  if (!paused && failed.length === 0 && retrying.length === 0) return null;
  return (
    <section data-section="upload-problems" aria-label="Upload problems" className="space-y-4 rounded-xl border border-black/10 p-4 dark:border-white/10">
      {paused && (
        <div data-upload-paused="">
          <h2 className="text-sm font-semibold">{pausedText(paused)}</h2>
          <p className="text-xs opacity-70">Your files stay on this device until uploads resume.</p>
          <Button className="mt-2" size="sm" onClick={() => queue.resume()}>
            Try again
          </Button>
        </div>
      )}
      {retrying.length > 0 && (
        <div>
          <div className="flex items-center gap-3">
            <h2 className="flex-1 text-sm font-semibold">{retryingText(retrying.length)}</h2>
            <Button size="sm" variant="outline" onClick={() => void queue.retryAllNow()}>
              Retry all now
            </Button>
          </div>
          <p className="text-xs opacity-70">They are saved on this device and the server is asked again with growing waits.</p>
          <ul>
            {retrying.map((entry) => (
              <RetryingRow key={entry.hash} entry={entry} queue={queue} formatTime={formatTime} />
            ))}
          </ul>
        </div>
      )}
      {failed.length > 0 && (
        <div>
          <div className="flex items-center gap-3">
            <h2 className="flex-1 text-sm font-semibold">{refusedText(failed.length)}</h2>
            {failed.length > 1 && retrying.length === 0 && (
              <Button size="sm" variant="outline" onClick={() => void queue.retryAll()}>
                Retry all
              </Button>
            )}
          </div>
          <p className="text-xs opacity-70">They are saved on this device and aren't sent again until you retry.</p>
          <ul>
            {failed.map((entry) => (
              <RefusedRow key={entry.hash} entry={entry} props={props} />
            ))}
          </ul>
        </div>
      )}
    </section>
  );
}
