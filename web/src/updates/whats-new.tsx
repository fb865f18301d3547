// "What's new": after an update, the entries added since the newest one this browser has shown, once; the settings
// page's button shows them all. The seen id lives in local storage; a read that throws counts as a first start.
import { Fragment, useEffect, useState, type ReactNode } from 'react';
import { Button } from '../ui/button';
import { Dialog, DialogContent } from '../ui/dialog';
import { CHANGELOG, type ChangelogEntry } from './changelog';

export const SEEN_KEY = 'norvane:changelog-seen';
export const OPEN_DELAY_MS = 400;
const MAX_SHOWN = 10;

function readSeen(): string | null {
  try {
    return localStorage.getItem(SEEN_KEY);
  } catch {
    return null;
  }
}

function writeSeen(id: string): void {
  try {
    localStorage.setItem(SEEN_KEY, id);
  } catch {
    // shown again next time, which is the lesser harm
  }
}

/** The entries to show for a stored seen id (null: a first start, which shows nothing). */
export function entriesToShow(list: ChangelogEntry[], seen: string | null): ChangelogEntry[] {
  if (list.length === 0 || seen === null) return [];
  const at = list.findIndex((entry) => entry.id === seen);
  if (at >= 0) return list.slice(0, Math.min(at, MAX_SHOWN));
  // An id from a newer build than this one, or from a list that was since rewritten.
  const seenDate = /^\d{4}-\d{2}-\d{2}/.exec(seen)?.[0];
  if (seenDate && seenDate >= list[0].date) return [];
  return list.slice(0, MAX_SHOWN);
}

const MARKS = /\*\*([^*]+)\*\*|\[([^\]]+)\]\((https:\/\/[^\s)]+)\)/g;

export function ItemText({ text }: { text: string }) {
  const parts: ReactNode[] = [];
  let last = 0;
  for (const match of text.matchAll(MARKS)) {
    if (match.index > last) parts.push(text.slice(last, match.index));
    if (match[1] !== undefined) parts.push(<strong key={match.index}>{match[1]}</strong>);
    else
      parts.push(
        <a key={match.index} href={match[3]} target="_blank" rel="noreferrer noopener" className="underline">
          {match[2]}
        </a>,
      );
    last = match.index + match[0].length;
  }
  if (last < text.length) parts.push(text.slice(last));
  return <>{parts.map((part, i) => <Fragment key={i}>{part}</Fragment>)}</>;
}

export function WhatsNewDialog({ entries, open, onClose }: { entries: ChangelogEntry[]; open: boolean; onClose: () => void }) {
  return (
    <Dialog open={open} onOpenChange={(next) => !next && onClose()}>
      <DialogContent title="What's new in Norvane" description="What changed in recent updates." descriptionHidden size="md">
        <div className="mt-3 max-h-[60vh] space-y-4 overflow-y-auto">
          {entries.map((entry) => (
            <section key={entry.id} data-entry={entry.id}>
              <h3 className="text-sm font-semibold">{entry.title}</h3>
              <p className="text-xs opacity-60">
                {entry.date}
                {entry.version ? ` · Norvane ${entry.version}` : ''}
              </p>
              <ul className="mt-1 list-disc pl-5 text-sm">
                {entry.items.map((item, i) => (
                  <li key={i}>
                    <ItemText text={item} />
                  </li>
                ))}
              </ul>
            </section>
          ))}
        </div>
        <div className="mt-4 flex justify-end">
          <Button onClick={onClose}>Got it</Button>
        </div>
      </DialogContent>
    </Dialog>
  );
}

function dialogOpen(doc: Document): boolean {
  return doc.querySelector('[role="dialog"], [role="alertdialog"]') !== null;
}

/** Once per mount of the workspace frame. */
export function WhatsNewAuto({ list = CHANGELOG }: { list?: ChangelogEntry[] }) {
  const [shown, setShown] = useState<ChangelogEntry[] | null>(null);

  useEffect(() => {
    if (list.length === 0) return;
    const seen = readSeen();
    if (seen === null) {
      writeSeen(list[0].id);
      return;
    }
    const chosen = entriesToShow(list, seen);
    if (chosen.length === 0) return;
    let observer: MutationObserver | null = null;
    const timer = setTimeout(() => {
      if (!dialogOpen(document)) return setShown(chosen);
      // Another dialog is up: open as soon as it has gone.
      observer = new MutationObserver(() => {
        if (dialogOpen(document)) return;
        observer?.disconnect();
        setShown(chosen);
      });
      observer.observe(document.body, { childList: true, subtree: true, attributes: true });
    }, OPEN_DELAY_MS);
    return () => {
      clearTimeout(timer);
      observer?.disconnect();
    };
  }, [list]);

  if (!shown) return null;
  return (
    <WhatsNewDialog
      entries={shown}
      open
      onClose={() => {
        writeSeen(list[0].id);
        setShown(null);
      }}
    />
  );
}

export function WhatsNewButton() {
  const [open, setOpen] = useState(false);
  return (
    <>
      <Button variant="outline" size="sm" onClick={() => setOpen(true)}>
        View
      </Button>
      <WhatsNewDialog entries={CHANGELOG} open={open} onClose={() => setOpen(false)} />
    </>
  );
}
