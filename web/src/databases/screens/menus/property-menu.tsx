// A column's property menu: its name, type, number format, options, and the view's sort, filter and visibility of
// it, with duplicate and delete. Every change runs through the actions.
import { useState } from 'react';
import { createPortal } from 'react-dom';
import { keepsValues } from '../../type-change';
import { OPTION_TYPES, PROPERTY_TYPES, STATUS_GROUPS, type NumberFormat, type PropertyType, type StatusGroup } from '../../layout';
import { operatorsFor } from '../../filters';
import type { ViewRecord } from '../../views';
import { useDatabase, useSnapshot } from '../database-context';
import { colorLabel, STATUS_GROUP_LABELS, TYPE_LABELS } from '../labels';
import { COLOR_NAMES } from '../../../editor/schema/colors';
import { viewColumns } from '../../views';
import { useViewSettings } from '../view-settings';

export const NEW_PROPERTY_NAME = 'Property';

/** A currency code is three letters A to Z; anything else is not a code. */
export function currencyCode(text: string): string | null {
  const code = text.trim().toUpperCase();
  return /^[A-Z]{3}$/.test(code) ? code : null;
}

export const TITLE_NOTE = "The title is every row's name. It cannot be deleted or change type.";

const NUMBER_FORMAT_LABELS: Record<NumberFormat, string> = {
  plain: 'Number',
  commas: 'Number with commas',
  percent: 'Percent',
  currency: 'Currency',
};

export interface PropertyMenuProps {
  view: ViewRecord;
  propId: string;
  /** Focus the name field at once (a property just added). */
  rename: boolean;
  onClose: () => void;
  /** A property inserted beside this one; its menu opens in place of this one. */
  onInserted?: (propId: string) => void;
}

export function PropertyMenu({ view, propId, rename, onClose, onInserted }: PropertyMenuProps) {
  const { actions, readOnly } = useDatabase();
  const snapshot = useSnapshot();
  const settings = useViewSettings(view);
  const property = snapshot.properties.find((candidate) => candidate.id === propId);
  const [name, setName] = useState(property?.name ?? '');
  const [confirm, setConfirm] = useState<{ kind: 'type'; type: PropertyType } | { kind: 'delete' } | null>(null);
  const [newOption, setNewOption] = useState('');
  if (!property) return null;
  const isTitle = property.type === 'title';
  const storeName = () => {
    if (name.trim() !== '' && name !== property.name) actions.renameProperty(property.id, name.trim());
  };
  const close = () => {
    storeName();
    onClose();
  };
  const changeType = (type: PropertyType) => {
    if (type === property.type) return;
    const filled = [...snapshot.rows.values()].some((row) => row.cells[property.id] !== undefined && row.cells[property.id] !== null);
    if (filled && !keepsValues(property.type, type)) setConfirm({ kind: 'type', type });
    else actions.changePropertyType(property.id, type);
  };
  /** A text property beside this column; the title always comes first, so left of the first other column is first. */
  const insertBeside = (side: 'left' | 'right') => {
    const others = viewColumns(snapshot.properties, view).filter((column) => column.property.type !== 'title' && (column.visible || column.property.id === property.id));
    const at = others.findIndex((column) => column.property.id === property.id);
    const after = side === 'right' ? (isTitle ? undefined : property.id) : others[at - 1]?.property.id;
    const id = actions.insertProperty({ name: NEW_PROPERTY_NAME, type: 'text', viewId: view.id, afterPropId: after, first: after === undefined });
    if (id) onInserted?.(id);
  };
  const sortBy = (dir: 'asc' | 'desc') => {
    settings.setSorts([...(view.sorts ?? []).filter((sort) => sort.propId !== property.id), { propId: property.id, dir }]);
    close();
  };

  // In the body: a database drawn inside a page would place a fixed menu against the page's scroller.
  return createPortal(
    <div
      role="dialog"
      aria-label={'Property ' + property.name}
      className="fixed left-1/2 top-24 z-50 flex w-80 -translate-x-1/2 flex-col gap-2 rounded-lg border border-black/10 bg-white p-3 text-sm shadow-xl dark:bg-neutral-900"
      onKeyDown={(event) => {
        event.stopPropagation();
        if (event.key === 'Escape') close();
      }}
    >
      <input
        aria-label="Property name"
        autoFocus={rename}
        value={name}
        disabled={readOnly}
        onChange={(event) => setName(event.target.value)}
        onBlur={storeName}
        onKeyDown={(event) => {
          if (event.key === 'Enter') close();
        }}
        className="rounded border border-black/10 px-2 py-1"
      />
      {isTitle ? (
        <p className="opacity-70">{TITLE_NOTE}</p>
      ) : (
        <label className="flex items-center justify-between gap-2">
          Change type
          <select aria-label="Change type" value={property.type} disabled={readOnly} onChange={(event) => changeType(event.target.value as PropertyType)}>
            {PROPERTY_TYPES.filter((type) => type !== 'title').map((type) => (
              <option key={type} value={type}>
                {TYPE_LABELS[type]}
              </option>
            ))}
          </select>
        </label>
      )}
      {property.type === 'number' && (
        <label className="flex items-center justify-between gap-2">
          Number format
          <select
            aria-label="Number format"
            value={property.number?.format ?? 'plain'}
            disabled={readOnly}
            onChange={(event) => {
              const format = event.target.value as NumberFormat;
              actions.setNumberFormat(property.id, format, format === 'currency' ? (property.number?.currency ?? 'USD') : undefined);
            }}
          >
            {(Object.keys(NUMBER_FORMAT_LABELS) as NumberFormat[]).map((format) => (
              <option key={format} value={format}>
                {NUMBER_FORMAT_LABELS[format]}
              </option>
            ))}
          </select>
        </label>
      )}
      {property.type === 'number' && property.number?.format === 'currency' && (
        <label className="flex items-center justify-between gap-2">
          Currency code
          <input
            aria-label="Currency code"
            key={property.number.currency ?? ''}
            defaultValue={property.number.currency ?? 'USD'}
            maxLength={3}
            disabled={readOnly}
            onBlur={(event) => {
              const code = currencyCode(event.target.value);
              if (code && code !== property.number?.currency) actions.setNumberFormat(property.id, 'currency', code);
              else event.target.value = property.number?.currency ?? 'USD';
            }}
            onKeyDown={(event) => event.key === 'Enter' && event.currentTarget.blur()}
            className="w-16 rounded border border-black/10 px-1 uppercase"
          />
        </label>
      )}
      {property.type === 'unique_id' && <PrefixField propId={property.id} prefix={property.prefix ?? ''} />}
      {OPTION_TYPES.has(property.type) && (
        <section aria-label="Options" className="flex flex-col gap-1">
          <p className="font-medium">Options</p>
          {property.options.map((option, at) => (
            <div key={option.id} className="flex items-center gap-1">
              <select aria-label={'Color of ' + option.name} value={option.color} disabled={readOnly} onChange={(event) => actions.recolorOption(property.id, option.id, event.target.value)} className="w-20">
                {COLOR_NAMES.map((color) => (
                  <option key={color} value={color}>
                    {colorLabel(color)}
                  </option>
                ))}
              </select>
              <input
                aria-label={'Option name ' + option.name}
                defaultValue={option.name}
                disabled={readOnly}
                onBlur={(event) => event.target.value.trim() !== '' && event.target.value !== option.name && actions.renameOption(property.id, option.id, event.target.value.trim())}
                className="min-w-0 flex-1 rounded border border-black/10 px-1"
              />
              {property.type === 'status' && (
                <select aria-label={'Group of ' + option.name} value={option.group ?? 'todo'} disabled={readOnly} onChange={(event) => actions.setOptionGroup(property.id, option.id, event.target.value as StatusGroup)}>
                  {STATUS_GROUPS.map((group) => (
                    <option key={group} value={group}>
                      {STATUS_GROUP_LABELS[group]}
                    </option>
                  ))}
                </select>
              )}
              <button type="button" aria-label={'Move ' + option.name + ' up'} disabled={readOnly || at === 0} onClick={() => actions.reorderOption(property.id, option.id, { before: property.options[at - 1].id })}>
                ↑
              </button>
              <button
                type="button"
                aria-label={'Move ' + option.name + ' down'}
                disabled={readOnly || at === property.options.length - 1}
                onClick={() => actions.reorderOption(property.id, option.id, { after: property.options[at + 1].id })}
              >
                ↓
              </button>
              <button type="button" aria-label={'Delete option ' + option.name} disabled={readOnly} onClick={() => actions.deleteOption(property.id, option.id)}>
                ×
              </button>
            </div>
          ))}
          <form
            className="flex gap-1"
            onSubmit={(event) => {
              event.preventDefault();
              if (newOption.trim() === '') return;
              if (actions.addOption(property.id, { name: newOption.trim() })) setNewOption('');
            }}
          >
            <input aria-label="Add an option" value={newOption} disabled={readOnly} onChange={(event) => setNewOption(event.target.value)} className="min-w-0 flex-1 rounded border border-black/10 px-1" />
            <button type="submit" disabled={readOnly}>
              Add
            </button>
          </form>
        </section>
      )}
      <div className="flex flex-col items-start gap-1">
        <button
          type="button"
          onClick={() => {
            const operator = operatorsFor(property.type)[0];
            const conditions = [...(view.filter?.conditions ?? []), { propId: property.id, operator }];
            settings.setFilter({ op: view.filter?.op ?? 'and', conditions });
            close();
          }}
        >
          Filter by this property
        </button>
        <button type="button" onClick={() => sortBy('asc')}>
          Sort ascending
        </button>
        <button type="button" onClick={() => sortBy('desc')}>
          Sort descending
        </button>
        {!readOnly && (
          <>
            {!isTitle && (
              <button type="button" onClick={() => insertBeside('left')}>
                Insert left
              </button>
            )}
            <button type="button" onClick={() => insertBeside('right')}>
              Insert right
            </button>
          </>
        )}
        {!isTitle && !readOnly && (
          <>
            <button type="button" onClick={() => actions.setColumn(view.id, property.id, { visible: false }) && close()}>
              Hide in view
            </button>
            <button type="button" onClick={() => actions.duplicateProperty(property.id, view.id) && close()}>
              Duplicate property
            </button>
            <button type="button" className="text-red-600" onClick={() => setConfirm({ kind: 'delete' })}>
              Delete property
            </button>
          </>
        )}
      </div>
      {confirm && (
        <div role="alertdialog" aria-label={confirm.kind === 'delete' ? `Delete “${property.name}”?` : `Change “${property.name}” to ${TYPE_LABELS[confirm.type]}?`} className="rounded border border-black/10 p-2">
          <p className="font-medium">{confirm.kind === 'delete' ? `Delete “${property.name}”?` : `Change “${property.name}” to ${TYPE_LABELS[confirm.type]}?`}</p>
          <p className="opacity-70">
            {confirm.kind === 'delete'
              ? 'The property and its values are removed from every row. You can undo this.'
              : "Some values can't be converted and will be emptied. You can undo this."}
          </p>
          <div className="mt-2 flex justify-end gap-2">
            <button type="button" onClick={() => setConfirm(null)}>
              Cancel
            </button>
            <button
              type="button"
              className="text-red-600"
              onClick={() => {
                if (confirm.kind === 'delete') {
                  actions.deleteProperty(property.id);
                  onClose();
                } else {
                  actions.changePropertyType(property.id, confirm.type);
                  setConfirm(null);
                }
              }}
            >
              {confirm.kind === 'delete' ? 'Delete property' : 'Change type'}
            </button>
          </div>
        </div>
      )}
      <button type="button" className="self-end" onClick={close}>
        Done
      </button>
    </div>,
    document.body,
  );
}

/** A unique id's prefix, typed in upper case and stored when left or on Enter; a refused one puts the old back. */
function PrefixField({ propId, prefix }: { propId: string; prefix: string }) {
  const { actions, readOnly } = useDatabase();
  const [text, setText] = useState(prefix);
  const store = () => {
    if (text === prefix) return;
    if (!actions.setPropertyPrefix(propId, text)) setText(prefix);
  };
  return (
    <label className="flex items-center justify-between gap-2">
      Prefix
      <input
        aria-label="Prefix"
        placeholder="Prefix (for example ZQ)"
        value={text}
        maxLength={10}
        disabled={readOnly}
        onChange={(event) => setText(event.target.value.toUpperCase())}
        onBlur={store}
        onKeyDown={(event) => event.key === 'Enter' && store()}
        className="w-40 rounded border border-black/10 px-1"
      />
    </label>
  );
}
