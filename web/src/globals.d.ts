// Set by the build: true in the build embedded in the desktop host.
declare const __NORVANE_DESKTOP__: boolean;
