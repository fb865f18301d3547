import { useEffect } from 'react';
import { invoke, isNativeHost } from '../platform/bridge';

let shown = false;

// The host builds its window hidden; the first drawn screen shows and focuses it, once per page load.
function showWindowOnce() {
  if (shown || !isNativeHost()) return;
  shown = true;
  invoke('plugin:window|show')
    .then(() => invoke('plugin:window|set_focus'))
    .catch(() => {});
}

export function App() {
  useEffect(showWindowOnce, []);
  return (
    <main className="flex h-full items-center justify-center" data-screen="first">
      <h1 className="text-xl font-semibold">Norvane</h1>
    </main>
  );
}
