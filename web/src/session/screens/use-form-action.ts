// A form's one action at a time: `busy` while it runs, `error` the sentence for its failure (or one set directly,
// as for a password refused before sending); a submit while one runs is ignored.
import { useCallback, useRef, useState } from 'react';

export function useFormAction() {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const running = useRef(false);
  const run = useCallback(async (action: () => Promise<unknown>, failureText: (failure: unknown) => string | null) => {
    if (running.current) return;
    running.current = true;
    setBusy(true);
    setError(null);
    try {
      await action();
    } catch (failure) {
      setError(failureText(failure));
    } finally {
      running.current = false;
      setBusy(false);
    }
  }, []);
  return { busy, error, setError, run };
}
