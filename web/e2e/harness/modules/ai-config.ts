// The device AI configuration as a plain browser keeps it: the record in local storage, the API key sealed in
// IndexedDB, so browser tests can look at what each store holds.
import { indexedDbRecords } from '../../../src/assistant/ai-key-store';
import { clearDeviceAiConfig, DEFAULT_DEVICE_AI_CONFIG, loadDeviceAiConfig, writeDeviceAiConfig } from '../../../src/assistant/device-ai-config';

export async function save(apiKey: string): Promise<void> {
  await writeDeviceAiConfig({ ...DEFAULT_DEVICE_AI_CONFIG, enabled: true, baseUrl: 'http://127.0.0.1:11434/v1/', model: 'llama3.2', apiKey });
}

export const load = () => loadDeviceAiConfig();
export const clear = () => clearDeviceAiConfig();

/** Everything local storage holds, and the sealed record as text (its bytes read as Latin-1). */
export async function stored(): Promise<{ local: string; record: string | null; extractable: boolean | null }> {
  const local = JSON.stringify({ ...localStorage });
  const record = (await indexedDbRecords().get()) as { key: CryptoKey; iv: Uint8Array; data: ArrayBuffer } | undefined;
  if (!record) return { local, record: null, extractable: null };
  const bytes = new Uint8Array(record.data);
  return { local, record: String.fromCharCode(...bytes), extractable: record.key.extractable };
}
