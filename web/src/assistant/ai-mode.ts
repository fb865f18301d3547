// Where one request runs: the person's own provider, the connected server, or nowhere.
import type { AiMode, DeviceAiConfig, ServerAi } from './ai-shapes';

/** The key is not needed: local gateways take none. */
export function isUsableDeviceConfig(config: DeviceAiConfig): boolean {
  return config.enabled && config.baseUrl !== '' && config.model !== '';
}

export function resolveAiMode(config: DeviceAiConfig, serverAi: ServerAi | null | undefined): AiMode {
  const device = isUsableDeviceConfig(config);
  const server = serverAi?.enabled === true;
  const serverMode = (): AiMode => (serverAi?.model ? { mode: 'server', model: serverAi.model } : { mode: 'server' });
  switch (config.source) {
    case 'device':
      return device ? { mode: 'device', config } : { mode: 'off' };
    case 'server':
      return server ? serverMode() : { mode: 'off' };
    case 'auto':
      if (device) return { mode: 'device', config };
      return server ? serverMode() : { mode: 'off' };
  }
}

/** The server can only read workspaces it holds. */
export function needsSync(mode: AiMode, onServer: boolean): boolean {
  return mode.mode === 'server' && !onServer;
}
