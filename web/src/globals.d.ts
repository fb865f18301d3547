// Set by the build: true in the build embedded in the desktop host.
declare const __NORVANE_DESKTOP__: boolean;
// Set by the build from config/app.json: the maker's hosted server.
declare const __NORVANE_CLOUD_URL__: string;
