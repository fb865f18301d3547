// Providers the settings offer as a start; choosing one only fills the form.
import type { AiProtocol } from './ai-shapes';

export interface AiProviderPreset {
  id: 'ollama' | 'openai' | 'anthropic' | 'openrouter';
  label: string;
  protocol: AiProtocol;
  baseUrl: string;
  model: string;
  keyRequired: boolean;
}

export const AI_PROVIDER_PRESETS: readonly AiProviderPreset[] = [
  { id: 'ollama', label: 'Ollama', protocol: 'openai-compatible', baseUrl: 'http://127.0.0.1:11434/v1', model: 'llama3.2', keyRequired: false },
  { id: 'openai', label: 'OpenAI', protocol: 'openai-compatible', baseUrl: 'https://api.openai.com/v1', model: 'gpt-4.1-mini', keyRequired: true },
  { id: 'anthropic', label: 'Anthropic', protocol: 'anthropic', baseUrl: 'https://api.anthropic.com/v1', model: 'claude-sonnet-4-5', keyRequired: true },
  {
    id: 'openrouter',
    label: 'OpenRouter',
    protocol: 'openai-compatible',
    baseUrl: 'https://openrouter.ai/api/v1',
    model: 'anthropic/claude-sonnet-4-5',
    keyRequired: true,
  },
];

