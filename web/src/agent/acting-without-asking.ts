// Whether a destructive tool may act without the confirmation card: the person either typed the very instruction
// the model quotes, in their latest own message, or turned the setting on. Earlier messages, the cards' follow-ups,
// note text and tool results never count, so a page cannot talk the agent into deleting.
import type { AgentMessage, AgentToolContext } from './agent-context';

export type DoneWithoutAsking = { reason: 'quote'; quote: string } | { reason: 'setting' };

const MIN_QUOTE = 8;

const normalise = (text: string) => text.replace(/\s+/g, ' ').trim().toLowerCase();

function lastTyped(messages: readonly AgentMessage[]): AgentMessage | undefined {
  for (let i = messages.length - 1; i >= 0; i--) {
    const message = messages[i];
    if (message.role === 'user' && message.source !== 'follow_up') return message;
  }
  return undefined;
}

export function passesQuoteRule(messages: readonly AgentMessage[], instruction: string): boolean {
  const quote = normalise(instruction);
  if (quote.length < MIN_QUOTE) return false;
  const typed = lastTyped(messages);
  return typed !== undefined && normalise(typed.content).includes(quote);
}

/** How the call may act at once, or null when it must ask first. */
export function bypass(context: AgentToolContext, call: { confirm?: boolean; userInstruction?: string }): DoneWithoutAsking | null {
  if (call.confirm === true && typeof call.userInstruction === 'string' && passesQuoteRule(context.messages, call.userInstruction)) {
    return { reason: 'quote', quote: call.userInstruction.trim() };
  }
  if (context.allowWithoutAsking === true) return { reason: 'setting' };
  return null;
}
