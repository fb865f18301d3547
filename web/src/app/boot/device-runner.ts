// Device-mode AI runs in the page against the person's own provider; its client is fetched only when device mode
// is first used, so no other page load carries it.
import { setDeviceRunnerLoader } from '../../assistant/ai-client';
import type { AgentToolkit } from '../../assistant/device/agent-toolkit';

/** Where the device agent's workspace tools come from; without one it answers from the conversation alone. */
export function loadDeviceRunnerWith(toolkit?: () => Promise<AgentToolkit>): void {
  setDeviceRunnerLoader(async () => {
    const [{ createDirectRunner }, tools] = await Promise.all([import('../../assistant/device/direct-runner'), toolkit?.()]);
    return createDirectRunner({ toolkit: tools });
  });
}

loadDeviceRunnerWith(async () => (await import('../../agent/runner-toolkit')).agentToolkit);
