// The editors opened on the active cell. Each commits through `onCommit` with the value to store and how the commit
// came (Tab moves on), or cancels; the grid then takes the focus back.
import { useEffect, useMemo, useRef, useState, type KeyboardEvent, type ReactNode } from 'react';
import { normalizeCell } from '../../cells';
import { isRealDay, isUtcTime, wallTimeOf, zonedTime, type DateValue } from '../../dates';
import type { PropertyRecord, RowRecord } from '../../layout';
import { todayJournalDate } from '../../../model/journal-date';
import { DayPicker } from 'react-day-picker';
import 'react-day-picker/style.css';
import { textKey } from '../../text-key';
import { showNotice } from '../../../ui/notice';
import { useDatabase } from '../database-context';
import { STATUS_GROUP_LABELS } from '../labels';
import { dateOfDay, dayOfDate, NOT_A_NUMBER, NUMBER_KEPT, numberEditText, oneLine, readNumberField } from './cell-input';
import { OptionChip } from './cell-display';

export type CommitMove = 'tab' | 'shift-tab' | null;

export interface EditorProps {
  property: PropertyRecord;
  row: RowRecord;
  /** The character that opened the editor, '' when none. */
  initial: string;
  onCommit: (value: unknown, move: CommitMove) => void;
  onCancel: () => void;
  /** Where values stored while the editor stays open go: the row's cell unless told (a template's cell). */
  target?: CellTarget;
}

export interface CellTarget {
  set(value: unknown): boolean;
  /** Adds the option and puts it into the cell (among the chosen ones for several); its id. */
  createOption(name: string, multiple: boolean): string | undefined;
}

function useTarget(props: EditorProps): CellTarget {
  const { actions } = useDatabase();
  if (props.target) return props.target;
  const { row, property } = props;
  return {
    set: (value) => actions.setCell(row.id, property.id, value),
    createOption: (name, multiple) => actions.createOptionFor(row.id, property.id, name, multiple),
  };
}

const moveOf = (event: KeyboardEvent): CommitMove => (event.key === 'Tab' ? (event.shiftKey ? 'shift-tab' : 'tab') : null);

/** Title, text, URL and number: the current value, or the typed character, with the caret at the end. */
export function TextEditor({ property, row, initial, onCommit, onCancel }: EditorProps) {
  const { locale } = useDatabase();
  const stored = normalizeCell(property, row.cells[property.id], row);
  const start = initial !== '' ? initial : property.type === 'number' ? numberEditText(stored, locale) : typeof stored === 'string' ? stored : '';
  const [text, setText] = useState(start);
  const [invalid, setInvalid] = useState(false);
  const done = useRef(false);
  const field = useRef<HTMLInputElement & HTMLTextAreaElement>(null);
  useEffect(() => {
    const element = field.current;
    if (!element) return;
    element.focus();
    element.setSelectionRange(element.value.length, element.value.length);
  }, []);

  /** Stores the text; false when a number field does not read as a number. */
  function commit(move: CommitMove, leaving: boolean): boolean {
    if (done.current) return true;
    if (property.type === 'number') {
      const read = readNumberField(text, locale);
      if (!read.ok) {
        if (!leaving) {
          setInvalid(true);
          return false;
        }
        done.current = true;
        showNotice(NUMBER_KEPT);
        onCancel();
        return true;
      }
      done.current = true;
      onCommit(read.value, move);
      return true;
    }
    done.current = true;
    const value = property.type === 'text' ? text : oneLine(text);
    onCommit(value === '' ? null : value, move);
    return true;
  }

  function onKeyDown(event: KeyboardEvent) {
    event.stopPropagation();
    if (event.nativeEvent.isComposing) return;
    if (event.key === 'Escape') {
      event.preventDefault();
      done.current = true;
      onCancel();
    } else if ((event.key === 'Enter' && !(property.type === 'text' && event.shiftKey)) || event.key === 'Tab') {
      event.preventDefault();
      commit(moveOf(event), false);
    }
  }

  const common = {
    ref: field,
    value: text,
    'aria-label': property.name,
    'aria-invalid': invalid || undefined,
    title: invalid ? NOT_A_NUMBER : undefined,
    onKeyDown,
    onBlur: () => commit(null, true),
    className: `w-full bg-white px-2 py-1 outline-none ring-2 dark:bg-neutral-900 ${invalid ? 'ring-red-500' : 'ring-blue-500'}`,
  };
  if (property.type === 'text') {
    return (
      <textarea
        {...common}
        rows={1}
        style={{ maxHeight: 212 }}
        onChange={(event) => {
          setText(event.target.value);
          event.target.style.height = 'auto';
          event.target.style.height = Math.min(212, event.target.scrollHeight) + 'px';
        }}
      />
    );
  }
  return (
    <input
      {...common}
      type="text"
      onChange={(event) => {
        setText(oneLine(event.target.value));
        setInvalid(false);
      }}
    />
  );
}

/** The floating panel of the list and date editors: Escape cancels, and keys never reach the grid. */
function EditorPanel({ label, wide, onCancel, children }: { label: string; wide?: boolean; onCancel: () => void; children: ReactNode }) {
  return (
    <div
      role="dialog"
      aria-label={label}
      className={`absolute left-0 top-0 z-40 flex flex-col rounded-lg border border-black/10 bg-white p-2 shadow-lg dark:bg-neutral-900 ${wide ? 'w-72 gap-2' : 'w-64'}`}
      onKeyDown={(event) => {
        event.stopPropagation();
        if (event.key === 'Escape') onCancel();
      }}
    >
      {children}
    </div>
  );
}

/** Select, status and multi-select: search, pick, or create the typed option. */
export function OptionEditor(props: EditorProps) {
  const { property, row, initial, onCommit, onCancel } = props;
  const target = useTarget(props);
  const multiple = property.type === 'multi_select';
  const stored = normalizeCell(property, row.cells[property.id], row);
  const chosen = new Set(Array.isArray(stored) ? stored : typeof stored === 'string' ? [stored] : []);
  const [query, setQuery] = useState(initial.trim());
  const key = textKey(query.trim());
  const matches = property.options.filter((option) => textKey(option.name).includes(key));
  const exact = property.options.some((option) => option.name.toLowerCase() === query.trim().toLowerCase());
  const groups = property.type === 'status' ? (['todo', 'in_progress', 'done'] as const) : [null];

  function pick(id: string) {
    if (!multiple) return onCommit(id, null);
    const next = chosen.has(id) ? [...chosen].filter((other) => other !== id) : [...chosen, id];
    target.set(next.length > 0 ? next : null);
  }

  function create() {
    const name = query.trim();
    if (name === '') return;
    const made = target.createOption(name, multiple);
    setQuery('');
    if (made && !multiple) onCancel();
  }

  return (
    <EditorPanel label={property.name + ' options'} onCancel={onCancel}>
      <input
        autoFocus
        aria-label={property.name + ' options'}
        placeholder="Search or create an option"
        value={query}
        onChange={(event) => setQuery(event.target.value)}
        onKeyDown={(event) => {
          if (event.key === 'Enter') {
            event.preventDefault();
            if (matches.length > 0 && exact) pick(matches.find((option) => option.name.toLowerCase() === query.trim().toLowerCase())!.id);
            else if (query.trim() !== '') create();
          }
        }}
        className="mb-2 w-full rounded border border-black/10 px-2 py-1"
      />
      {property.options.length === 0 && query === '' && <p className="text-sm opacity-70">Type to create an option.</p>}
      <ul role="listbox" aria-multiselectable={multiple || undefined}>
        {groups.map((group) => (
          <li key={group ?? 'all'}>
            {group && <p className="text-xs opacity-60">{STATUS_GROUP_LABELS[group]}</p>}
            <ul>
              {matches
                .filter((option) => group === null || (option.group ?? 'todo') === group)
                .map((option) => (
                  <li key={option.id} role="option" aria-selected={chosen.has(option.id)}>
                    <button type="button" className="flex w-full items-center gap-2 px-1 py-0.5 text-left hover:bg-black/5" onClick={() => pick(option.id)}>
                      <OptionChip option={option} />
                      {chosen.has(option.id) && <span className="ml-auto text-xs">Selected</span>}
                    </button>
                  </li>
                ))}
            </ul>
          </li>
        ))}
      </ul>
      {query.trim() !== '' && !exact && (
        <button type="button" className="mt-1 w-full px-1 py-0.5 text-left hover:bg-black/5" onClick={create}>
          {'Create “' + query.trim() + '”'}
        </button>
      )}
      {multiple && (
        <button type="button" className="mt-2 text-xs underline" onClick={onCancel}>
          Done
        </button>
      )}
    </EditorPanel>
  );
}

/** Person: toggles people, listing stored ids not among them as unknown. */
export function PersonEditor(props: EditorProps) {
  const { property, row, onCancel } = props;
  const { people, userName } = useDatabase();
  const target = useTarget(props);
  const stored = normalizeCell(property, row.cells[property.id], row);
  const ids = Array.isArray(stored) ? stored : [];
  const [query, setQuery] = useState('');
  const everyone = useMemo(() => {
    const known = people.map((person) => ({ id: person.id, name: person.name }));
    const unknown = ids.filter((id) => !people.some((person) => person.id === id)).map((id) => ({ id, name: userName(id) }));
    return [...known, ...unknown];
  }, [people, ids, userName]);
  const shown = everyone.filter((person) => person.name.toLowerCase().includes(query.trim().toLowerCase()));
  const toggle = (id: string) => {
    const next = ids.includes(id) ? ids.filter((other) => other !== id) : [...ids, id];
    target.set(next.length > 0 ? next : null);
  };
  return (
    <EditorPanel label={property.name + ' people'} onCancel={onCancel}>
      <input autoFocus aria-label={property.name + ' people'} placeholder="Search people" value={query} onChange={(event) => setQuery(event.target.value)} className="mb-2 w-full rounded border border-black/10 px-2 py-1" />
      {shown.length === 0 && <p className="text-sm opacity-70">No one found.</p>}
      <ul role="listbox" aria-multiselectable>
        {shown.map((person) => (
          <li key={person.id} role="option" aria-selected={ids.includes(person.id)}>
            <button type="button" className="w-full px-1 py-0.5 text-left hover:bg-black/5" onClick={() => toggle(person.id)}>
              {person.name}
            </button>
          </li>
        ))}
      </ul>
      <button type="button" className="mt-2 text-xs underline" onClick={onCancel}>
        Done
      </button>
    </EditorPanel>
  );
}

/** A day of a stored part, and its time in the screen's zone when it has one. */
function partOf(part: string, timeZone: string): { day: string; time?: string } {
  if (isRealDay(part)) return { day: part };
  if (isUtcTime(part)) return wallTimeOf(part, timeZone);
  return { day: part };
}

/** Date: days, an optional end and optional times; times are stored as UTC instants of the screen's zone. */
export function DateEditor(props: EditorProps) {
  const { property, row, onCancel } = props;
  const { timeZone } = useDatabase();
  const target = useTarget(props);
  const stored = normalizeCell(property, row.cells[property.id], row) as DateValue | null;
  const [start, setStart] = useState(() => (stored ? partOf(stored.start, timeZone) : null));
  const [end, setEnd] = useState(() => (stored?.end ? partOf(stored.end, timeZone) : null));
  const today = todayJournalDate();
  const write = (part: { day: string; time?: string }) => (part.time ? zonedTime(part.day, part.time, timeZone) : part.day);

  function store(nextStart: typeof start, nextEnd: typeof end) {
    setStart(nextStart);
    setEnd(nextEnd);
    if (!nextStart) {
      target.set(null);
      return;
    }
    const value: DateValue = { start: write(nextStart) };
    if (nextEnd) value.end = write(nextEnd);
    target.set(value);
  }

  const base = start ?? { day: today };
  const timed = start?.time !== undefined;
  return (
    <EditorPanel label={property.name} wide onCancel={onCancel}>
      {end ? (
        <DayPicker
          mode="range"
          required={false}
          selected={{ from: dateOfDay(base.day), to: dateOfDay(end.day) }}
          defaultMonth={dateOfDay(base.day)}
          onSelect={(range) => {
            if (!range?.from) return;
            const from = dayOfDate(range.from);
            store({ ...base, day: from }, { ...end, day: range.to ? dayOfDate(range.to) : from });
          }}
          autoFocus
        />
      ) : (
        <DayPicker
          mode="single"
          selected={start ? dateOfDay(start.day) : undefined}
          defaultMonth={dateOfDay(base.day)}
          onSelect={(date) => date && store({ ...base, day: dayOfDate(date) }, end)}
          autoFocus
        />
      )}
      {timed && (
        <label className="flex items-center gap-2 text-sm">
          {end ? 'Start time' : 'Time'}
          <input type="time" value={start?.time ?? ''} onChange={(event) => event.target.value && store({ ...base, time: event.target.value }, end)} />
        </label>
      )}
      {end && timed && (
        <label className="flex items-center gap-2 text-sm">
          End time
          <input type="time" value={end.time ?? ''} onChange={(event) => event.target.value && store(base, { ...end, time: event.target.value })} />
        </label>
      )}
      <div className="flex flex-wrap gap-2 text-sm">
        <button type="button" onClick={() => store(base, end ? null : { ...base })}>
          {end ? 'Remove end date' : 'End date'}
        </button>
        <button
          type="button"
          onClick={() =>
            timed
              ? store({ day: base.day }, end ? { day: end.day } : null)
              : store({ day: base.day, time: '09:00' }, end ? { day: end.day, time: '09:00' } : null)
          }
        >
          {timed ? 'Remove time' : 'Include time'}
        </button>
        <button type="button" disabled={!start} onClick={() => store(null, null)}>
          Clear
        </button>
        <button type="button" className="ml-auto" onClick={onCancel}>
          Done
        </button>
      </div>
    </EditorPanel>
  );
}

export function editorFor(property: PropertyRecord) {
  switch (property.type) {
    case 'select':
    case 'status':
    case 'multi_select':
      return OptionEditor;
    case 'person':
      return PersonEditor;
    case 'date':
      return DateEditor;
    default:
      return TextEditor;
  }
}
