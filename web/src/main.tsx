import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { QueryClient } from '@tanstack/react-query';
import { App } from './app/app';
import { createAppRouter } from './app/routes/route-tree';
import { registerServiceWorker } from './app/boot/service-worker';
import './app/boot/smoke-mark'; // reads the address before the router replaces it
import './app/boot/device-runner';
import { isNativeApp, loadNativePlatform } from './platform/load';
import './app/styles.css';

const router = createAppRouter();
const queryClient = new QueryClient();

const rootElement = document.getElementById('root');
if (!rootElement) throw new Error('Missing #root element');

await loadNativePlatform();
if (!isNativeApp() && import.meta.env.PROD) registerServiceWorker();

createRoot(rootElement).render(
  <StrictMode>
    <App router={router} queryClient={queryClient} />
  </StrictMode>,
);
