// The release notes compiled into the application, newest first. Inside an item, **bold** and
// [text](https://address) are the only marks (changelog-text.tsx).
export interface ChangelogEntry {
  /** The release day and a slug: 2026-12-16-columns. */
  id: string;
  date: string;
  title: string;
  version?: string;
  items: string[];
}

export const CHANGELOG: ChangelogEntry[] = [
  {
    id: '2026-12-16-columns',
    date: '2026-12-16',
    version: '0.13.0',
    title: 'Columns, AI chats on all your devices, and a review banner for AI pages',
    items: [
      '**Columns**: drag a block beside another to lay a page out in columns.',
      'Columns keep their widths when you resize the window.',
      'Your AI chats now follow you to every device you sign in on.',
      'Pages the assistant wrote show a **review banner** until you have read them.',
      'Accept or undo the assistant’s changes from the banner in one click.',
      'The slash menu finds blocks by more of their names.',
      'Pasting a table from a spreadsheet keeps its columns.',
      'The sidebar remembers which folders you left open.',
      'Search results show where on the page the words were found.',
      'Many small fixes to undo, links and keyboard navigation.',
    ],
  },
  {
    id: '2026-12-14-folders',
    date: '2026-12-14',
    version: '0.12.0',
    title: 'Folders you can browse, folder colors and Linux file drops',
    items: [
      'Open a folder to see everything in it as a list.',
      'Give a folder a **color** from its menu to find it at a glance.',
      'On Linux you can now drop files from the file manager onto a page.',
      'Moving pages between folders keeps their order.',
      'Empty folders say so instead of showing nothing.',
    ],
  },
  {
    id: '2026-12-12-canvas-video-audio',
    date: '2026-12-12',
    version: '0.11.0',
    title: 'Video and audio on the canvas, and pinned tab shortcuts',
    items: [
      'Drop **video** and **audio** files onto a canvas to play them there.',
      'Media on a canvas keeps its place when you zoom.',
      'Pinned pages open with keyboard shortcuts in the order of the pin bar.',
      'Unpin a tab with a middle click.',
      'Canvas frames can be renamed in place.',
      'Selecting many shapes on a canvas is faster.',
      'Arrows on a canvas stay attached when shapes move.',
      'Images on a canvas load at the size they are shown.',
      'The canvas toolbar fits narrow windows.',
      'Fixes to copying and pasting between canvases.',
    ],
  },
  {
    id: '2026-12-11-pins-and-whats-new',
    date: '2026-12-11',
    version: '0.10.0',
    title: 'Pins, What’s new and a few smoother corners',
    items: [
      '**Pin** pages to keep them one click away in the pin bar.',
      'This dialog: what changed is shown once after each update.',
      'Find it again any time under Settings, About.',
      'Renaming a page from the sidebar no longer loses the cursor.',
      'Dark mode follows the system as it changes.',
      'Smoother scrolling in long pages.',
    ],
  },
];
