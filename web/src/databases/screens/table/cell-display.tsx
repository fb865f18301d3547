// How a cell shows its value: text, links, chips, a tickable box, a unique id's key.
import type { ReactNode } from 'react';
import { formatCell, normalizeCell } from '../../cells';
import type { OptionRecord, PropertyRecord, RowRecord } from '../../layout';
import { useDatabase } from '../database-context';
import { showNotice } from '../../../ui/notice';

export const NUMBER_PENDING_TIP = 'Gets its number when this row syncs';

/** Puts a unique id's key on the clipboard and says so. */
export async function copyKey(key: string): Promise<boolean> {
  try {
    await navigator.clipboard.writeText(key);
    showNotice('Copied ' + key);
    return true;
  } catch {
    showNotice('Could not copy to clipboard');
    return false;
  }
}

export function OptionChip({ option }: { option: OptionRecord }) {
  return (
    <span data-chip={option.color} className="inline-block max-w-full truncate rounded bg-black/5 px-1.5 text-sm dark:bg-white/10">
      {option.name}
    </span>
  );
}

function isWebLink(text: string): boolean {
  return /^https?:\/\//i.test(text.trim());
}

export interface CellDisplayProps {
  property: PropertyRecord;
  row: RowRecord;
  onToggle?: () => void;
  readOnly: boolean;
}

export function CellDisplay({ property, row, onToggle, readOnly }: CellDisplayProps) {
  const { locale, timeZone, userName } = useDatabase();
  const value = normalizeCell(property, row.cells[property.id], row);
  let shown: ReactNode;
  switch (property.type) {
    case 'checkbox':
      shown = (
        <input
          type="checkbox"
          aria-label={property.name}
          checked={value === true}
          disabled={readOnly}
          onChange={() => onToggle?.()}
          onClick={(event) => event.stopPropagation()}
        />
      );
      break;
    case 'select':
    case 'status':
    case 'multi_select': {
      const ids = Array.isArray(value) ? value : typeof value === 'string' ? [value] : [];
      shown = (
        <span className="flex gap-1 overflow-hidden">
          {ids.map((id) => {
            const option = property.options.find((candidate) => candidate.id === id);
            return option ? <OptionChip key={id} option={option} /> : null;
          })}
        </span>
      );
      break;
    }
    case 'url': {
      const text = typeof value === 'string' ? value : '';
      shown = isWebLink(text) ? (
        <a href={text} target="_blank" rel="noreferrer noopener" className="underline" onClick={(event) => event.stopPropagation()}>
          {text}
        </a>
      ) : (
        text
      );
      break;
    }
    case 'unique_id':
      shown =
        typeof value === 'number' ? (
          <button type="button" className="font-mono hover:underline" title="Copy" onClick={(event) => {
            event.stopPropagation();
            void copyKey(formatCell(property, value));
          }}>
            {formatCell(property, value)}
          </button>
        ) : (
          <span className="font-mono opacity-60" title={NUMBER_PENDING_TIP}>
            {(property.prefix ? property.prefix + '-' : '') + '…'}
          </span>
        );
      break;
    default:
      shown = formatCell(property, value, { locale, timeZone, userName });
  }
  return <>{shown}</>;
}
