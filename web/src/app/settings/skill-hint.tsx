// The hint that points agents at the Norvane skill, beside snippets for tokens that can read or write.
import { SKILL_COMMAND, SKILL_DOC_URL } from './token-snippets';

export function SkillHint() {
  return (
    <p data-skill-hint="" className="mt-3 text-sm">
      Using an AI agent? Install the Norvane skill: <code className="rounded bg-black/5 px-1 font-mono text-xs dark:bg-white/10">{SKILL_COMMAND}</code>{' '}
      <a href={SKILL_DOC_URL} target="_blank" rel="noreferrer" className="text-blue-600 underline dark:text-blue-400">
        About the skill
      </a>
    </p>
  );
}
