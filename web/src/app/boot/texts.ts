// The boot's fixed sentences, in one place so the screens and their tests read the same words.
export const TEXT = {
  couldNotStart: 'Norvane could not start',
  reload: 'Reload',
  cantOpen: "Your notes can't be opened",
  cantOpenBody: (native: boolean) =>
    `Norvane can't open its storage right now, so it hasn't started. Your notes were not changed. Try again; if it keeps happening, restart the ${native ? 'computer' : 'phone'}.`,
  tryAgain: 'Try again',
  restoring: 'Restoring your notes',
  restoringBody: "Copying them back from the app's storage. This only happens once.",
  starting: 'Starting...',
  browserRestart: 'Restart your browser to keep your notes safe',
  browserRestartBody:
    "Your browser deleted this site's storage. Anything saved here before a restart would be deleted too. If another Norvane tab offers a backup, download it first. Then quit the browser completely (closing the window may not be enough) and open it again.",
  cannotCheck: "Can't check this browser's storage",
  cannotCheckBody:
    "Norvane can't tell whether your browser deleted its storage, so it hasn't opened your notes. Reload to try again. If this keeps happening, quit the browser completely and open it again.",
  emailVerified: 'Email verified',
  newVersion: 'A new version is ready',
  newVersionBody: "See what's new after the update",
} as const;

/** The app variant of the loss screens, by how far the last changes got into the app's own storage. */
export const APP_LOSS = {
  saving: {
    title: 'Saving your last changes',
    body: "The app's working copy of your notes was deleted. Norvane is copying your last changes to the app's own storage. Keep the app open until this message changes.",
  },
  failing: {
    title: 'Free up space to save your last changes',
    body: "The app's working copy of your notes was deleted, and the app's own storage can't take your last changes, most likely because the disk is almost full. Keep the app open and free up some space. This message changes once they are saved.",
  },
  lost: {
    title: "Some changes can't be restored",
    body: "The app's working copy of your notes was deleted, and the app's own storage didn't take all of them. What it holds comes back when the app starts again; the rest is lost. Quit Norvane and open it again.",
  },
  safe: {
    title: 'Quit the app to restore your notes',
    body: "The app's working copy of your notes was deleted. Your notes are safe in the app's own storage, and they come back when the app starts again. Quit Norvane and open it again.",
  },
} as const;
