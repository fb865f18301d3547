// The shortcuts settings: each application shortcut with its keys, changed by recording a chord, switched off or
// reset; then the editor's keys, which are only listed. Saved in this browser only.
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { chordCaps, type Chord } from '../../navigation/shortcuts/chord';
import type { ResolvedBinding } from '../../navigation/shortcuts/bindings';
import { recordKey } from '../../navigation/shortcuts/recorder';
import { keyEnvironment, keyRecording, resetAllBindings, resetBinding, setBinding, useBindings, type KeyEnvironment } from '../../navigation/shortcuts/shortcut-store';
import { editorKeyTable, editorKeyCaps, SHORTCUT_DEFS, shortcutDef, type ShortcutDef, type ShortcutId } from '../../navigation/shortcuts/shortcut-table';
import { Button } from '../../ui/button';
import { CardSection } from '../shell/screen-layout';

/** Who keeps the binding's chord, as the row names it; null when nothing does. */
export function problemOwner(binding: ResolvedBinding): string | null {
  if (!binding.problem) return null;
  return binding.problem.kind === 'reserved' ? binding.problem.reservation.owner : shortcutDef(binding.problem.with).label;
}

function Caps({ caps, struck }: { caps: string[]; struck?: boolean }) {
  return (
    <span data-keys="" className={`inline-flex gap-1 ${struck ? 'line-through opacity-60' : ''}`}>
      {caps.map((cap, index) => (
        <kbd key={index} className="rounded border border-black/15 px-1.5 font-sans text-xs dark:border-white/20">
          {cap}
        </kbd>
      ))}
    </span>
  );
}

interface RowProps {
  def: ShortcutDef;
  binding: ResolvedBinding;
  env: KeyEnvironment;
  recording: boolean;
  message: string | null;
  onRecord(): void;
  onKey(event: KeyboardEvent<HTMLButtonElement>): void;
  onStop(): void;
  announce(text: string): void;
}

function Description({ id, text }: { id: string; text: string | null }) {
  return text ? (
    <p id={id} className="mt-0.5 text-xs opacity-70">
      {text}
    </p>
  ) : null;
}

function FixedRow({ def, binding, env }: RowProps) {
  const shown: Chord = binding.stored ?? binding.default;
  const off = binding.stored === null || binding.problem !== null;
  const owner = problemOwner(binding);
  const descriptionId = 'shortcut-' + def.id + '-note';
  return (
    <li data-shortcut={def.id} className="flex items-center gap-3 py-2">
      <div className="min-w-0 flex-1">
        <div className="text-sm">{def.label}</div>
        <Description id={descriptionId} text={owner ? `Now used by ${owner}. Pick another key.` : null} />
      </div>
      <span className={off ? 'opacity-40' : ''}>
        <Caps caps={[...chordCaps(shown, env.apple).slice(0, -1), '1–9']} />
      </span>
      <input
        type="checkbox"
        role="switch"
        aria-label={`${def.label}: on or off`}
        aria-describedby={owner ? descriptionId : undefined}
        checked={binding.stored !== null}
        onChange={(event) => (event.target.checked ? resetBinding(def.id) : setBinding(def.id, null))}
      />
    </li>
  );
}

function BindingRow({ def, binding, env, recording, message, onRecord, onKey, onStop, announce }: RowProps) {
  const recorder = useRef<HTMLButtonElement | null>(null);
  useEffect(() => {
    if (recording) recorder.current?.focus();
  }, [recording]);
  const owner = problemOwner(binding);
  const note = recording && message ? message : owner ? `Now used by ${owner}. Pick another key.` : binding.stored && !binding.stored.mod ? "Doesn't work while typing." : null;
  const descriptionId = 'shortcut-' + def.id + '-note';
  return (
    <li data-shortcut={def.id} className="flex items-center gap-3 py-2">
      <div className="min-w-0 flex-1">
        <div className="text-sm">{def.label}</div>
        <Description id={descriptionId} text={note} />
      </div>
      {recording ? (
        <button
          ref={recorder}
          type="button"
          aria-label={`Press keys for ${def.label}`}
          aria-describedby={note ? descriptionId : undefined}
          onKeyDown={onKey}
          onBlur={onStop}
          className="rounded border border-blue-500 px-2 py-0.5 text-xs"
        >
          Press keys…
        </button>
      ) : binding.stored ? (
        <Caps caps={chordCaps(binding.stored, env.apple)} struck={binding.problem !== null} />
      ) : (
        <span className="text-xs opacity-60">Off</span>
      )}
      {!recording && (
        <Button variant="outline" size="sm" data-change={def.id} aria-label={`Change ${def.label}`} onClick={onRecord}>
          Change
        </Button>
      )}
      {binding.changed && !recording && (
        <Button
          variant="ghost"
          size="sm"
          aria-label={`Reset ${def.label}`}
          onClick={() => {
            resetBinding(def.id);
            announce(`${def.label}: reset.`);
          }}
        >
          Reset
        </Button>
      )}
    </li>
  );
}

export function ShortcutsSection({ env = keyEnvironment() }: { env?: KeyEnvironment }) {
  const bindings = useBindings();
  const [recording, setRecording] = useState<ShortcutId | null>(null);
  const [message, setMessage] = useState<string | null>(null);
  const [announcement, setAnnouncement] = useState('');
  const focusBack = useRef<ShortcutId | null>(null);
  // No shortcut runs while keys are recorded.
  useEffect(() => {
    keyRecording.set(recording !== null);
    if (recording === null && focusBack.current) {
      document.querySelector<HTMLElement>(`[data-change="${focusBack.current}"]`)?.focus();
      focusBack.current = null;
    }
  }, [recording]);
  useEffect(() => () => keyRecording.set(false), []);

  const stop = (text: string | null) => {
    if (text !== null) {
      focusBack.current = recording;
      setAnnouncement(text);
    }
    setMessage(null);
    setRecording(null);
  };
  const onKey = (id: ShortcutId) => (event: KeyboardEvent<HTMLButtonElement>) => {
    const step = recordKey(event.nativeEvent, id, bindings, env);
    if (step.kind === 'pass') return;
    event.preventDefault();
    event.stopPropagation();
    if (step.kind === 'refuse') setMessage(step.message);
    else if (step.kind === 'end') stop(step.message);
    else if (step.kind === 'bind') {
      setBinding(id, step.chord, env);
      stop(step.message);
    }
  };
  const anyChanged = SHORTCUT_DEFS.some((def) => bindings[def.id].changed);
  return (
    <div className="flex flex-col gap-4">
      <CardSection>
        <h2 className="text-base font-semibold">App shortcuts</h2>
        <ul className="mt-2 divide-y divide-black/5 dark:divide-white/10">
          {SHORTCUT_DEFS.map((def) => {
            const props: RowProps = {
              def,
              binding: bindings[def.id],
              env,
              recording: recording === def.id,
              message: recording === def.id ? message : null,
              onRecord: () => {
                setMessage(null);
                setRecording(def.id);
              },
              onKey: onKey(def.id),
              onStop: () => setRecording((current) => (current === def.id ? null : current)),
              announce: setAnnouncement,
            };
            return def.fixed ? <FixedRow key={def.id} {...props} /> : <BindingRow key={def.id} {...props} />;
          })}
        </ul>
        <div className="mt-3 flex items-center gap-3 text-xs opacity-80">
          <span className="flex-1">Saved on this device only.</span>
          {anyChanged && (
            <Button variant="outline" size="sm" onClick={() => resetAllBindings()}>
              Reset all
            </Button>
          )}
        </div>
        <div role="status" aria-live="polite" className="sr-only">
          {announcement}
        </div>
      </CardSection>
      <CardSection>
        <h2 className="text-base font-semibold">Editor keys</h2>
        <p className="mt-1 text-xs opacity-70">These can't be changed.</p>
        <table className="mt-2 w-full text-sm">
          <tbody>
            {editorKeyTable.map((entry) => (
              <tr key={entry.keys} className="border-t border-black/5 dark:border-white/10">
                <td className="py-1.5">{entry.label}</td>
                <td className="py-1.5 text-right">
                  <Caps caps={editorKeyCaps(entry.keys, env.apple)} />
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      </CardSection>
    </div>
  );
}
