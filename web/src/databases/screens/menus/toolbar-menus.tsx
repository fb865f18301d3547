// The toolbar's menus over the shown view: filter, sort, group and properties. Filter, sort and grouping go through
// the view settings (stored, or kept on this screen while read-only); the properties menu edits the stored view.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { operatorsFor, RELATIVE_RANGES } from '../../filters';
import { GROUPABLE_TYPES } from '../../groups';
import { STATUS_GROUPS, type PropertyRecord } from '../../layout';
import { MAX_CONDITIONS, MAX_SORTS, viewColumns, type FilterCondition, type ViewFilter, type ViewRecord } from '../../views';
import { Popover, PopoverContent, PopoverTrigger } from '../../../ui/popover';
import { useDatabase, useSnapshot } from '../database-context';
import { OPERATOR_LABELS, STATUS_GROUP_LABELS } from '../labels';
import { useViewSettings } from '../view-settings';

const RANGE_LABELS: Record<(typeof RELATIVE_RANGES)[number], string> = {
  past_week: 'Past week',
  past_month: 'Past month',
  next_week: 'Next week',
  next_month: 'Next month',
  today: 'Today',
};

function ToolbarMenu({ label, active, children }: { label: string; active?: boolean; children: ReactNode }) {
  return (
    <Popover>
      <PopoverTrigger asChild>
        <button type="button" className={`rounded px-2 py-1 text-sm hover:bg-black/5 ${active ? 'text-blue-600' : ''}`}>
          {label}
        </button>
      </PopoverTrigger>
      <PopoverContent aria-label={label} className="flex w-[28rem] max-w-[90vw] flex-col gap-2">
        {children}
      </PopoverContent>
    </Popover>
  );
}

type ValueKind = 'none' | 'text' | 'number' | 'option' | 'options' | 'group' | 'person' | 'day' | 'range';

function valueKind(property: PropertyRecord | undefined, operator: string): ValueKind {
  if (!property || ['is_empty', 'is_not_empty', 'checked', 'not_checked'].includes(operator)) return 'none';
  if (operator === 'within') return 'range';
  if (operator === 'in_group') return 'group';
  if (operator === 'is_any_of') return 'options';
  switch (property.type) {
    case 'select':
    case 'status':
    case 'multi_select':
      return 'option';
    case 'person':
    case 'created_by':
    case 'edited_by':
      return 'person';
    case 'number':
    case 'unique_id':
      return 'number';
    case 'title':
    case 'text':
    case 'url':
      return 'text';
    default:
      return 'day';
  }
}

/** Text is stored 300 ms after the last keystroke, or on Enter or leaving. */
function TextValue({ value, onChange }: { value: string; onChange: (text: string) => void }) {
  const [text, setText] = useState(value);
  const timer = useRef<ReturnType<typeof setTimeout>>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  const store = (next: string) => {
    clearTimeout(timer.current);
    if (next !== value) onChange(next);
  };
  return (
    <input
      aria-label="Filter value"
      value={text}
      onChange={(event) => {
        setText(event.target.value);
        clearTimeout(timer.current);
        const next = event.target.value;
        timer.current = setTimeout(() => store(next), 300);
      }}
      onKeyDown={(event) => event.key === 'Enter' && store(text)}
      onBlur={() => store(text)}
      className="w-32 rounded border border-black/10 px-1"
    />
  );
}

function ConditionValue({ condition, property, onValue }: { condition: FilterCondition; property?: PropertyRecord; onValue: (value: unknown) => void }) {
  const { people } = useDatabase();
  const kind = valueKind(property, condition.operator);
  const value = condition.value;
  switch (kind) {
    case 'none':
      return null;
    case 'text':
      return <TextValue value={typeof value === 'string' ? value : ''} onChange={(text) => onValue(text === '' ? undefined : text)} />;
    case 'number':
      return (
        <TextValue
          value={typeof value === 'number' ? String(value) : ''}
          onChange={(text) => {
            const bare = property?.type === 'unique_id' ? text.replace(/^[A-Za-z][A-Za-z0-9]*-/, '') : text;
            const number = Number(bare.trim());
            onValue(bare.trim() === '' || !Number.isFinite(number) ? undefined : number);
          }}
        />
      );
    case 'option':
    case 'options':
      return (
        <select
          aria-label="Filter value"
          multiple={kind === 'options'}
          value={kind === 'options' ? (Array.isArray(value) ? (value as string[]) : []) : typeof value === 'string' ? value : ''}
          onChange={(event) => onValue(kind === 'options' ? [...event.target.selectedOptions].map((option) => option.value) : event.target.value || undefined)}
        >
          {kind === 'option' && <option value="">Choose</option>}
          {property!.options.map((option) => (
            <option key={option.id} value={option.id}>
              {option.name}
            </option>
          ))}
        </select>
      );
    case 'group':
      return (
        <select aria-label="Filter value" value={typeof value === 'string' ? value : ''} onChange={(event) => onValue(event.target.value || undefined)}>
          <option value="">Choose</option>
          {STATUS_GROUPS.map((group) => (
            <option key={group} value={group}>
              {STATUS_GROUP_LABELS[group]}
            </option>
          ))}
        </select>
      );
    case 'person':
      return (
        <select aria-label="Filter value" value={typeof value === 'string' ? value : ''} onChange={(event) => onValue(event.target.value || undefined)}>
          <option value="">Choose</option>
          <option value="me">Me</option>
          {people.map((person) => (
            <option key={person.id} value={person.id}>
              {person.name}
            </option>
          ))}
        </select>
      );
    case 'range':
      return (
        <select aria-label="Filter value" value={typeof value === 'string' ? value : ''} onChange={(event) => onValue(event.target.value || undefined)}>
          <option value="">Choose</option>
          {RELATIVE_RANGES.map((range) => (
            <option key={range} value={range}>
              {RANGE_LABELS[range]}
            </option>
          ))}
        </select>
      );
    case 'day':
      return <input type="date" aria-label="Filter value" value={typeof value === 'string' ? value : ''} onChange={(event) => onValue(event.target.value || undefined)} />;
  }
}

export function FilterMenu({ view }: { view: ViewRecord }) {
  const { properties } = useSnapshot();
  const settings = useViewSettings(view);
  const filter = view.filter;
  const conditions = filter?.conditions ?? [];
  const op = filter?.op ?? 'and';
  const write = (next: FilterCondition[], nextOp = op) => settings.setFilter(next.length > 0 ? ({ op: nextOp, conditions: next } as ViewFilter) : null);
  const change = (index: number, patch: Partial<FilterCondition>) => write(conditions.map((condition, i) => (i === index ? withoutUndefined({ ...condition, ...patch }) : condition)));
  return (
    <ToolbarMenu label="Filter" active={conditions.length > 0}>
      {conditions.length === 0 && <p className="opacity-70">No filters. Add one to narrow the rows.</p>}
      {conditions.map((condition, index) => {
        const property = properties.find((candidate) => candidate.id === condition.propId);
        const operators = property ? operatorsFor(property.type) : [condition.operator];
        return (
          <div key={condition.id ?? index} className="flex flex-wrap items-center gap-1" data-condition={index}>
            {index === 0 ? (
              <span className="w-14">Where</span>
            ) : index === 1 ? (
              <select aria-label="Match all or any" className="w-14" value={op} onChange={(event) => write(conditions, event.target.value as 'and' | 'or')}>
                <option value="and">And</option>
                <option value="or">Or</option>
              </select>
            ) : (
              <span className="w-14">{op === 'and' ? 'And' : 'Or'}</span>
            )}
            <select
              aria-label="Filter property"
              value={property ? property.id : ''}
              onChange={(event) => {
                const next = properties.find((candidate) => candidate.id === event.target.value);
                if (next) change(index, { propId: next.id, operator: operatorsFor(next.type)[0], value: undefined });
              }}
            >
              {!property && <option value="">Property deleted</option>}
              {properties.map((candidate) => (
                <option key={candidate.id} value={candidate.id}>
                  {candidate.name}
                </option>
              ))}
            </select>
            <select
              aria-label="Filter operator"
              value={condition.operator}
              onChange={(event) => {
                const operator = event.target.value;
                const keep = valueKind(property, operator) === valueKind(property, condition.operator);
                change(index, { operator, value: keep ? condition.value : undefined });
              }}
            >
              {operators.map((operator) => (
                <option key={operator} value={operator}>
                  {OPERATOR_LABELS[operator] ?? operator}
                </option>
              ))}
            </select>
            <ConditionValue condition={condition} property={property} onValue={(value) => change(index, { value })} />
            <button type="button" aria-label="Remove filter" onClick={() => write(conditions.filter((_, i) => i !== index))}>
              ×
            </button>
          </div>
        );
      })}
      <div className="flex gap-2">
        <button
          type="button"
          disabled={conditions.length >= MAX_CONDITIONS || properties.length === 0}
          onClick={() => write([...conditions, { propId: properties[0].id, operator: operatorsFor(properties[0].type)[0] }])}
        >
          Add filter
        </button>
        {filter && (
          <button type="button" onClick={() => settings.setFilter(null)}>
            Delete filter
          </button>
        )}
      </div>
    </ToolbarMenu>
  );
}

function withoutUndefined(condition: FilterCondition): FilterCondition {
  const copy = { ...condition };
  if (copy.value === undefined) delete copy.value;
  return copy;
}

export function SortMenu({ view }: { view: ViewRecord }) {
  const { properties } = useSnapshot();
  const settings = useViewSettings(view);
  const sorts = view.sorts ?? [];
  const unsorted = properties.filter((property) => !sorts.some((sort) => sort.propId === property.id));
  const move = (from: number, to: number) => {
    const next = [...sorts];
    const [sort] = next.splice(from, 1);
    next.splice(to, 0, sort);
    settings.setSorts(next);
  };
  return (
    <ToolbarMenu label="Sort" active={sorts.length > 0}>
      {sorts.length === 0 && <p className="opacity-70">No sorts. Rows follow their manual order.</p>}
      {sorts.map((sort, index) => (
        <div key={sort.propId} className="flex items-center gap-1">
          <select aria-label="Sort property" value={sort.propId} onChange={(event) => settings.setSorts(sorts.map((other, i) => (i === index ? { ...other, propId: event.target.value } : other)))}>
            {properties
              .filter((property) => property.id === sort.propId || unsorted.includes(property))
              .map((property) => (
                <option key={property.id} value={property.id}>
                  {property.name}
                </option>
              ))}
          </select>
          <select aria-label="Sort direction" value={sort.dir} onChange={(event) => settings.setSorts(sorts.map((other, i) => (i === index ? { ...other, dir: event.target.value as 'asc' | 'desc' } : other)))}>
            <option value="asc">Ascending</option>
            <option value="desc">Descending</option>
          </select>
          <button type="button" aria-label="Move sort up" disabled={index === 0} onClick={() => move(index, index - 1)}>
            ↑
          </button>
          <button type="button" aria-label="Move sort down" disabled={index === sorts.length - 1} onClick={() => move(index, index + 1)}>
            ↓
          </button>
          <button type="button" aria-label="Remove sort" onClick={() => settings.setSorts(sorts.filter((_, i) => i !== index))}>
            ×
          </button>
        </div>
      ))}
      <div className="flex gap-2">
        <button type="button" disabled={sorts.length >= MAX_SORTS || unsorted.length === 0} onClick={() => settings.setSorts([...sorts, { propId: unsorted[0].id, dir: 'asc' }])}>
          Add sort
        </button>
        {sorts.length > 0 && (
          <button type="button" onClick={() => settings.setSorts([])}>
            Delete sort
          </button>
        )}
      </div>
    </ToolbarMenu>
  );
}

export function GroupMenu({ view, groups }: { view: ViewRecord; groups?: { key: string; label: string; rowIds: string[] }[] }) {
  const { properties } = useSnapshot();
  const settings = useViewSettings(view);
  const groupable = properties.filter((property) => GROUPABLE_TYPES.has(property.type));
  const groupBy = view.groupBy;
  const board = view.type === 'kanban';
  return (
    <ToolbarMenu label="Group" active={Boolean(groupBy)}>
      {groupable.length === 0 ? (
        <p className="opacity-70">Add a select, status, checkbox or person property to group rows.</p>
      ) : (
        <label className="flex items-center gap-2">
          Group by
          <select aria-label="Group by" value={groupBy?.propId ?? ''} onChange={(event) => settings.setGroupBy(event.target.value ? { propId: event.target.value } : null)}>
            {!board && <option value="">None</option>}
            {groupable.map((property) => (
              <option key={property.id} value={property.id}>
                {property.name}
              </option>
            ))}
          </select>
        </label>
      )}
      {groupBy && (
        <label className="flex items-center gap-2">
          <input type="checkbox" checked={groupBy.hideEmpty === true} onChange={(event) => settings.setGroupBy(withHideEmpty(groupBy, event.target.checked))} />
          Hide empty groups
        </label>
      )}
      {board && groupBy && groups && (
        <section aria-label="Groups" className="flex flex-col gap-1">
          {groups.map((group) => {
            const hidden = groupBy.hidden?.includes(group.key) ?? false;
            return (
              <label key={group.key} className="flex items-center gap-2">
                <input
                  type="checkbox"
                  aria-label={'Show ' + group.label}
                  checked={!hidden}
                  onChange={(event) => {
                    const rest = (groupBy.hidden ?? []).filter((key) => key !== group.key);
                    settings.setGroupBy({ ...groupBy, hidden: event.target.checked ? rest : [...rest, group.key] });
                  }}
                />
                {group.label}
                <span className="opacity-60">{group.rowIds.length}</span>
              </label>
            );
          })}
        </section>
      )}
    </ToolbarMenu>
  );
}

function withHideEmpty(groupBy: NonNullable<ViewRecord['groupBy']>, on: boolean) {
  const { hideEmpty: _old, ...rest } = groupBy;
  return on ? { ...rest, hideEmpty: true as const } : rest;
}

export function PropertiesMenu({ view }: { view: ViewRecord }) {
  const { actions, readOnly } = useDatabase();
  const { properties } = useSnapshot();
  const columns = viewColumns(properties, view);
  const title = columns.find((column) => column.property.type === 'title');
  const others = columns.filter((column) => column.property.type !== 'title');
  return (
    <ToolbarMenu label="Properties">
      {title && (
        <div className="flex justify-between">
          <span>{title.property.name}</span>
          <span className="opacity-60">Always shown</span>
        </div>
      )}
      {others.length === 0 && <p className="opacity-70">No other properties yet.</p>}
      {others.map((column, index) => {
        const name = column.property.name;
        return (
          <div key={column.property.id} className="flex items-center gap-1">
            <span className="flex-1 truncate">{name}</span>
            <button type="button" aria-label={'Move ' + name + ' up'} disabled={readOnly || index === 0} onClick={() => actions.reorderColumn(view.id, column.property.id, { before: others[index - 1].property.id })}>
              ↑
            </button>
            <button type="button" aria-label={'Move ' + name + ' down'} disabled={readOnly || index === others.length - 1} onClick={() => actions.reorderColumn(view.id, column.property.id, { after: others[index + 1].property.id })}>
              ↓
            </button>
            <button type="button" disabled={readOnly} onClick={() => actions.setColumn(view.id, column.property.id, { visible: !column.visible })}>
              {(column.visible ? 'Hide ' : 'Show ') + name}
            </button>
          </div>
        );
      })}
    </ToolbarMenu>
  );
}
