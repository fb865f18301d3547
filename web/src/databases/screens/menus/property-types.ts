// The list of property types a new property is picked from ("Add a property" in the table and the row panel), with
// the unique-id type refused when the database has one or its server cannot number rows.
import { PROPERTY_TYPES, type PropertyType } from '../../layout';
import type { MenuEntry } from '../../../ui/menu-entries';
import { TYPE_LABELS } from '../labels';

export const HAS_UNIQUE_ID = 'This database already has a Unique ID';
export const SERVER_CANNOT_NUMBER = 'Update your server to use Unique ID';

/** Why a type cannot be added now, or undefined. */
export function typeRefusal(type: PropertyType, hasUniqueId: boolean, numbering: { server: boolean; supported: boolean }): string | undefined {
  if (type !== 'unique_id') return undefined;
  if (hasUniqueId) return HAS_UNIQUE_ID;
  if (numbering.server && !numbering.supported) return SERVER_CANNOT_NUMBER;
  return undefined;
}

export function propertyTypeEntries(
  hasUniqueId: boolean,
  numbering: { server: boolean; supported: boolean },
  pick: (type: PropertyType) => void,
): MenuEntry[] {
  return [
    { kind: 'label', label: 'Property type' },
    ...PROPERTY_TYPES.filter((type) => type !== 'title').map((type) => {
      const refusal = typeRefusal(type, hasUniqueId, numbering);
      return { key: type, label: TYPE_LABELS[type], disabled: refusal !== undefined, disabledReason: refusal, onSelect: () => pick(type) };
    }),
  ];
}
