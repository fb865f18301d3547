// "Upload to self-hosted server?": moves one local workspace to the signed-in account's server, offering a copy
// when the server knows its id for someone else.
import { useState } from 'react';
import { toast } from 'sonner';
import { Button } from '../../ui/button';
import { Dialog, DialogContent } from '../../ui/dialog';
import { Spinner } from '../../ui/spinner';
import { WorkspaceRequestError } from '../../session/errors';
import { UploadConflictError, type UploadResult } from './upload-workspace';

export const UPLOAD_TEXT = {
  title: 'Upload to self-hosted server?',
  text: (name: string) => `Upload “${name}” to your self-hosted server? It will sync to every device you sign in on.`,
  copyText: (name: string) => `This workspace can't be uploaded with its current id. You can upload “${name}” as a copy instead.`,
  upload: 'Upload',
  copy: 'Upload as a copy',
  cancel: 'Cancel',
  uploading: (name: string) => `Uploading “${name}”`,
  progress: 'Progress shows in the sidebar.',
};

export function uploadErrorText(failure: unknown): string {
  if (failure instanceof WorkspaceRequestError) {
    if (failure.status === 0) return "Couldn't reach your server. Check your connection and try again.";
    if (failure.status === 401 || failure.status === 403) return 'Sign in again, then try once more.';
    return failure.message;
  }
  return failure instanceof Error ? failure.message : String(failure);
}

export interface UploadDialogProps {
  open: boolean;
  onOpenChange(open: boolean): void;
  name: string;
  /** False while there is no session user: uploading is not offered then. */
  canUpload: boolean;
  upload(asCopy: boolean): Promise<UploadResult>;
  /** After a success: reload when it was the open workspace, else open the uploaded one. */
  onUploaded(result: UploadResult): void;
}

export function UploadDialog({ open, onOpenChange, name, canUpload, upload, onUploaded }: UploadDialogProps) {
  const [busy, setBusy] = useState(false);
  const [offerCopy, setOfferCopy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const close = (next: boolean) => {
    if (busy) return;
    onOpenChange(next);
    if (!next) {
      setOfferCopy(false);
      setError(null);
    }
  };

  async function run(asCopy: boolean) {
    setBusy(true);
    setError(null);
    try {
      const result = await upload(asCopy);
      setBusy(false);
      close(false);
      toast(UPLOAD_TEXT.uploading(result.name), { description: UPLOAD_TEXT.progress });
      onUploaded(result);
    } catch (failure) {
      setBusy(false);
      if (!asCopy && failure instanceof UploadConflictError) setOfferCopy(true);
      else setError(uploadErrorText(failure));
    }
  }

  return (
    <Dialog open={open} onOpenChange={close}>
      <DialogContent title={UPLOAD_TEXT.title} description={offerCopy ? UPLOAD_TEXT.copyText(name) : UPLOAD_TEXT.text(name)}>
        {error && (
          <p role="alert" className="mt-3 text-sm text-red-600">
            {error}
          </p>
        )}
        <div className="mt-5 flex justify-end gap-2">
          <Button variant="ghost" disabled={busy} onClick={() => close(false)}>
            {UPLOAD_TEXT.cancel}
          </Button>
          <Button disabled={busy || !canUpload} onClick={() => void run(offerCopy)}>
            {busy && <Spinner />}
            {offerCopy ? UPLOAD_TEXT.copy : UPLOAD_TEXT.upload}
          </Button>
        </div>
      </DialogContent>
    </Dialog>
  );
}
