// The question asked when a backup's files are too many for one archive. One question is open at a time: a new
// one answers the open one with nothing.
import { useCallback, useRef, useState } from 'react';
import type { BackupFileMode } from '../../transfer/backup/build-backup';
import { Button } from '../../ui/button';
import { Dialog, DialogContent } from '../../ui/dialog';
import { backupChoiceTexts, type BackupChoice } from './backup-flows';

type Answer = (mode: BackupFileMode | null) => void;

export function useBackupChoice() {
  const [choice, setChoice] = useState<BackupChoice | null>(null);
  const answer = useRef<Answer | null>(null);

  const settle = useCallback((mode: BackupFileMode | null) => {
    const open = answer.current;
    answer.current = null;
    setChoice(null);
    open?.(mode);
  }, []);

  const askBackupChoice = useCallback(
    (next: BackupChoice) =>
      new Promise<BackupFileMode | null>((resolve) => {
        answer.current?.(null);
        answer.current = resolve;
        setChoice(next);
      }),
    [],
  );

  const texts = choice && backupChoiceTexts(choice);
  const dialog = texts && (
    <Dialog open onOpenChange={(open) => !open && settle(null)}>
      <DialogContent title={texts.title} description={texts.body} size="md">
        <p className="mt-3 text-sm">{texts.detail}</p>
        <div className="mt-5 flex justify-end gap-2">
          <Button variant="ghost" onClick={() => settle(null)}>
            Cancel
          </Button>
          <Button variant="outline" onClick={() => settle(texts.secondary.choice)}>
            {texts.secondary.label}
          </Button>
          <Button autoFocus onClick={() => settle(texts.primary.choice)}>
            {texts.primary.label}
          </Button>
        </div>
      </DialogContent>
    </Dialog>
  );

  return { askBackupChoice, dialog };
}
