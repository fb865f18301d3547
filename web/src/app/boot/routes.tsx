// The application's router lives with the route tree; this name stays for the boot's own imports.
export { createAppRouter } from '../routes/route-tree';
