// A row's or a template's icon and cover: an icon from a short list, a cover from the gallery, and the cover drawn
// above the title. Stored covers of other kinds (files, links) are kept and shown as a plain band.
import type { RowCover } from '../../layout';
import { DropdownMenu } from '../../../ui/dropdown-menu';
import { GALLERY_COVERS } from '../../../model/cover';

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
