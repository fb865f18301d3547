// A row's or a template's icon and cover: an icon from a short list, a cover from the gallery, and the cover drawn
// above the title. Stored covers of other kinds (files, links) are kept and shown as a plain band.
import type { RowCover } from '../../layout';
import { DropdownMenu } from '../../../ui/dropdown-menu';

export const GALLERY_COVERS: ReadonlyArray<{ id: string; label: string; background: string }> = [
  { id: 'solid-orange', label: 'Orange', background: '#ffd19a' },
  { id: 'solid-yellow', label: 'Yellow', background: '#fbe577' },
  { id: 'solid-green', label: 'Green', background: '#c9e8ca' },
  { id: 'solid-blue', label: 'Blue', background: '#c2e5ff' },
  { id: 'solid-purple', label: 'Purple', background: '#ead5f9' },
  { id: 'solid-pink', label: 'Pink', background: '#f6cee7' },
  { id: 'gradient-dawn', label: 'Dawn', background: 'linear-gradient(120deg, #ffd8a8 0%, #f9b4c8 55%, #c9b6f2 100%)' },
  { id: 'gradient-lagoon', label: 'Lagoon', background: 'linear-gradient(120deg, #a8e6cf 0%, #7fc8e8 55%, #8fa8f0 100%)' },
  { id: 'gradient-dusk', label: 'Dusk', background: 'linear-gradient(135deg, #5b6bd6 0%, #9a62c9 55%, #e87fa6 100%)' },
  { id: 'gradient-meadow', label: 'Meadow', background: 'linear-gradient(120deg, #e4f0a8 0%, #a7dba0 55%, #6fbf9f 100%)' },
  { id: 'gradient-ember', label: 'Ember', background: 'linear-gradient(120deg, #ffe29a 0%, #ffab76 55%, #f0707a 100%)' },
  { id: 'gradient-slate', label: 'Slate', background: 'linear-gradient(135deg, #cfd6e4 0%, #9aa7c4 55%, #6b7a9c 100%)' },
];

const ICONS = ['📄', '✅', '⭐', '🔥', '📌', '💡', '🐛', '🚀', '📅', '🎯', '📝', '❗'];

/** A gallery cover as stored: every new cover starts in the middle. */
export const galleryCover = (id: string): RowCover => ({ kind: 'gallery', value: id, positionY: 50 });

export function IconMenu({ icon, onIcon, change = 'Change icon' }: { icon?: string; onIcon: (icon: string | null) => void; change?: string }) {
  return (
    <DropdownMenu
      trigger={
        <button type="button" className="rounded px-1 hover:bg-black/5">
          {icon ? change : 'Add icon'}
        </button>
      }
      entries={[
        ...ICONS.map((choice) => ({ key: choice, label: choice, hint: choice === icon ? '✓' : undefined, onSelect: () => onIcon(choice) })),
        ...(icon ? [{ kind: 'separator' as const, key: 'sep' }, { key: 'remove', label: 'Remove icon', onSelect: () => onIcon(null) }] : []),
      ]}
    />
  );
}

export function CoverMenu({ cover, onCover }: { cover?: RowCover; onCover: (cover: RowCover | null) => void }) {
  return (
    <DropdownMenu
      trigger={
        <button type="button" className="rounded px-1 hover:bg-black/5">
          {cover ? 'Change cover' : 'Add cover'}
        </button>
      }
      entries={[
        { kind: 'label', key: 'gallery', label: 'Gallery' },
        ...GALLERY_COVERS.map((choice) => ({
          key: choice.id,
          label: choice.label,
          icon: <span aria-hidden="true" className="inline-block h-3 w-5 rounded-sm" style={{ background: choice.background }} />,
          hint: cover?.kind === 'gallery' && cover.value === choice.id ? '✓' : undefined,
          onSelect: () => onCover(galleryCover(choice.id)),
        })),
        ...(cover ? [{ kind: 'separator' as const, key: 'sep' }, { key: 'remove', label: 'Remove cover', onSelect: () => onCover(null) }] : []),
      ]}
    />
  );
}

export function CoverBand({ cover }: { cover?: RowCover }) {
  if (!cover) return null;
  const gallery = cover.kind === 'gallery' ? GALLERY_COVERS.find((choice) => choice.id === cover.value) : undefined;
  return <div data-cover={cover.value} aria-hidden="true" className="-mx-4 -mt-4 mb-3 h-28 shrink-0 bg-black/5" style={gallery ? { background: gallery.background } : undefined} />;
}
