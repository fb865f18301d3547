// The plain-browser build's service worker: registered without waiting, never inside the host. A new version
// waiting behind the running one is offered with a toast, and taken once the user asks.
import { toast } from 'sonner';
import { TEXT } from './texts';

function offerUpdate(registration: ServiceWorkerRegistration): void {
  toast(TEXT.newVersion, {
    id: 'sw-update',
    description: TEXT.newVersionBody,
    duration: Infinity,
    action: {
      label: 'Reload',
      onClick: () => {
        navigator.serviceWorker.addEventListener('controllerchange', () => location.reload(), { once: true });
        registration.waiting?.postMessage({ type: 'SKIP_WAITING' });
      },
    },
  });
}

export function registerServiceWorker(): void {
  if (!('serviceWorker' in navigator)) return;
  navigator.serviceWorker
    .register('/sw.js')
    .then((registration) => {
      if (registration.waiting && navigator.serviceWorker.controller) offerUpdate(registration);
      registration.addEventListener('updatefound', () => {
        const installing = registration.installing;
        installing?.addEventListener('statechange', () => {
          if (installing.state === 'installed' && navigator.serviceWorker.controller) offerUpdate(registration);
        });
      });
    })
    .catch(() => {});
}
