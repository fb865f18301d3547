// The plain-browser restart screen's way out: after quitting the browser the user confirms here, and the store
// found now is recorded as the one this profile is meant to have. Other tabs are asked first, because a tab that
// still holds the deleted store would lose its notes if this one went on.
import { useEffect, useState } from 'react';
import { probeLocalStore } from '../../store/client/probe';
import { helloProbe } from '../../store/client/hello-probe';
import { DB_CHANNEL } from '../../model/names/channel-names';
import { TriangleAlert } from 'lucide-react';
import { CannotCheckScreen } from './screens';
import { TEXT } from './texts';
import { RESTART_OK_KEY } from '../../model/names/storage-keys';
import { createCookieJar, type CookieJar } from './store-cookie';

export const RESTART_TEXT = {
  restarted: 'I already restarted',
  checking: 'Checking other tabs...',
  otherTab:
    'Another Norvane tab still holds the deleted notes. Switch to it and download a backup first, then quit the browser completely and open it again.',
  confirm: "If you haven't quit the browser, new notes will be deleted. Only continue if you have.",
  yes: 'Yes, I restarted',
  cancel: 'Cancel',
} as const;

export interface RestartDeps {
  announce(storeId: string): void;
  askOtherTabs(storeId: string): Promise<boolean>;
  probeStoreId(): Promise<string | undefined>;
  cookies: CookieJar;
  storage: Pick<Storage, 'setItem'> | null;
  reload(): void;
}

const browserDeps = (): RestartDeps => ({
  announce(storeId) {
    const channel = new BroadcastChannel(DB_CHANNEL);
    channel.postMessage({ t: 'hello', s: storeId });
    channel.close();
  },
  askOtherTabs: (storeId) => helloProbe(DB_CHANNEL, storeId),
  async probeStoreId() {
    const probed = await probeLocalStore({});
    probed.discard();
    return probed.persistent ? probed.storeId : undefined;
  },
  cookies: createCookieJar(),
  storage: globalThis.localStorage ?? null,
  reload: () => location.reload(),
});

/** Writes the id into the cookie; where cookies do not stick, into "qb:restart-ok" instead. */
export function recordRestart(storeId: string, cookies: CookieJar, storage: Pick<Storage, 'setItem'> | null): void {
  cookies.write(storeId);
  if (cookies.read() === storeId) return;
  try {
    storage?.setItem(RESTART_OK_KEY, storeId);
  } catch {
    // nothing more can be kept here; the next start asks again
  }
}

type Step = 'idle' | 'checking' | 'other-tab' | 'confirm' | 'resolving' | 'cannot-check';

export function RestartFlow({ storeId, deps }: { storeId?: string; deps?: RestartDeps }) {
  const [d] = useState(() => deps ?? browserDeps());
  const [step, setStep] = useState<Step>('idle');
  const asked = storeId ?? 'deleted';

  useEffect(() => d.announce(asked), [d, asked]);

  const checkOthers = async () => {
    setStep('checking');
    const held = await d.askOtherTabs(asked).catch(() => true);
    setStep(held ? 'other-tab' : 'confirm');
  };

  const confirm = async () => {
    setStep('resolving');
    const id = storeId ?? (await d.probeStoreId().catch(() => undefined));
    if (!id) return setStep('cannot-check');
    recordRestart(id, d.cookies, d.storage);
    d.reload();
  };

  if (step === 'cannot-check') return <CannotCheckScreen />;
  const button = 'rounded-md border px-4 py-2 text-sm';
  return (
    <div className="flex flex-col items-center gap-3" data-restart-step={step}>
      {step === 'other-tab' && <p className="text-sm">{RESTART_TEXT.otherTab}</p>}
      {step === 'confirm' || step === 'resolving' ? (
        <>
          <p className="text-sm">{RESTART_TEXT.confirm}</p>
          <div className="flex gap-2">
            <button type="button" className={button} disabled={step === 'resolving'} onClick={() => void confirm()}>
              {RESTART_TEXT.yes}
            </button>
            <button type="button" className={button} disabled={step === 'resolving'} onClick={() => setStep('idle')}>
              {RESTART_TEXT.cancel}
            </button>
          </div>
        </>
      ) : (
        <button type="button" className={button} disabled={step === 'checking'} onClick={() => void checkOthers()}>
          {step === 'checking' ? RESTART_TEXT.checking : RESTART_TEXT.restarted}
        </button>
      )}
    </div>
  );
}

export function BrowserRestartScreen({ storeId, deps }: { storeId?: string; deps?: RestartDeps }) {
  return (
    <main data-screen="browser-restart" className="flex h-full flex-col items-center justify-center gap-3 p-6 text-center">
      <div className="flex max-w-md flex-col items-center gap-3">
        <TriangleAlert aria-hidden className="h-8 w-8 text-amber-500" />
        <h1 className="text-xl font-semibold">{TEXT.browserRestart}</h1>
        <p className="text-sm">{TEXT.browserRestartBody}</p>
        <RestartFlow storeId={storeId} deps={deps} />
      </div>
    </main>
  );
}
