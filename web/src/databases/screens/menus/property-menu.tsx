// A column's property menu: its name, type, number format, options, and the view's sort, filter and visibility of
// it, with duplicate and delete. Every change runs through the actions.
import { useState } from 'react';
import { keepsValues } from '../../type-change';
import { OPTION_TYPES, PROPERTY_TYPES, STATUS_GROUPS, type NumberFormat, type PropertyType, type StatusGroup } from '../../layout';
import { operatorsFor } from '../../filters';
import type { ViewRecord } from '../../views';
import { useDatabase, useSnapshot } from '../database-context';
import { STATUS_GROUP_LABELS, TYPE_LABELS } from '../labels';
import { useViewSettings } from '../view-settings';

export const TITLE_NOTE = 'The title is every row\u2019s name. It cannot be deleted or change type.';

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
}

export function PropertyMenu({ view, propId, rename, onClose }: PropertyMenuProps) {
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
  const sortBy = (dir: 'asc' | 'desc') => {
    settings.setSorts([...(view.sorts ?? []).filter((sort) => sort.propId !== property.id), { propId: property.id, dir }]);
    close();
  };

  return (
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
      {OPTION_TYPES.has(property.type) && (
        <section aria-label="Options" className="flex flex-col gap-1">
          <p className="font-medium">Options</p>
          {property.options.map((option) => (
            <div key={option.id} className="flex items-center gap-1">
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
              : 'Some values can\u2019t be converted and will be emptied. You can undo this.'}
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
    </div>
  );
}
