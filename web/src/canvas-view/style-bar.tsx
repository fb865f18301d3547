// The style bar over a selection: one menu per control that applies to some selected element, showing the shared
// value or "Mixed".
import { COLOR_NAMES } from '../editor/schema/colors';
import { ALIGNMENTS, ARROW_KINDS, CONNECTOR_MODES, SHAPE_KINDS, SIZE_NAMES, STROKE_STYLES, STROKE_WIDTHS, type CanvasElement } from '../canvas/element';
import type { AlignEdge, DistributeAxis } from '../canvas/edits';
import { DropdownMenu } from '../ui/dropdown-menu';
import type { MenuEntry } from '../ui/menu-entries';
import { MIXED, styleValue, type StyleKey } from './style-model';
import { SHAPE_NAMES } from './tools';

const BAR = 'pointer-events-auto flex flex-wrap items-center gap-0.5 rounded-lg border border-black/10 bg-white p-1 text-sm shadow-sm dark:border-white/10 dark:bg-neutral-900';
const TRIGGER = 'h-8 rounded-md px-2 hover:bg-black/5 dark:hover:bg-white/10';

const capital = (text: string): string => text.charAt(0).toUpperCase() + text.slice(1);
const ARROW_NAMES: Record<string, string> = { none: 'None', arrow: 'Arrow', triangle: 'Triangle', dot: 'Dot' };
const MODE_NAMES: Record<string, string> = { straight: 'Straight', elbow: 'Elbow', curve: 'Curve' };

interface Control {
  key: StyleKey;
  label: string;
  options: readonly { value: unknown; label: string }[];
}

const CONTROLS: Control[] = [
  { key: 'color', label: 'Colour', options: COLOR_NAMES.map((c) => ({ value: c, label: capital(c) })) },
  { key: 'fill', label: 'Fill', options: [{ value: 'none', label: 'No fill' }, ...COLOR_NAMES.map((c) => ({ value: c, label: capital(c) }))] },
  { key: 'shape', label: 'Shape', options: SHAPE_KINDS.map((k) => ({ value: k, label: SHAPE_NAMES[k] })) },
  { key: 'strokeWidth', label: 'Stroke width', options: STROKE_WIDTHS.map((w) => ({ value: w, label: String(w) })) },
  { key: 'strokeStyle', label: 'Stroke style', options: STROKE_STYLES.map((s) => ({ value: s, label: capital(s) })) },
  { key: 'size', label: 'Size', options: SIZE_NAMES.map((s) => ({ value: s, label: s.toUpperCase() })) },
  { key: 'labelSize', label: 'Label size', options: SIZE_NAMES.map((s) => ({ value: s, label: s.toUpperCase() })) },
  { key: 'align', label: 'Text align', options: ALIGNMENTS.map((a) => ({ value: a, label: capital(a) })) },
  { key: 'bold', label: 'Bold', options: [{ value: true, label: 'Bold' }, { value: false, label: 'Regular' }] },
  { key: 'mode', label: 'Connector style', options: CONNECTOR_MODES.map((m) => ({ value: m, label: MODE_NAMES[m] })) },
  { key: 'startArrow', label: 'Start arrowhead', options: ARROW_KINDS.map((a) => ({ value: a, label: ARROW_NAMES[a] })) },
  { key: 'endArrow', label: 'End arrowhead', options: ARROW_KINDS.map((a) => ({ value: a, label: ARROW_NAMES[a] })) },
];

export interface StyleBarProps {
  elements: readonly CanvasElement[];
  apple: boolean;
  onStyle(key: StyleKey, value: unknown): void;
  onResetRoute(): void;
  onAlign(edge: AlignEdge): void;
  onDistribute(axis: DistributeAxis): void;
}

export function StyleBar({ elements, apple, onStyle, onResetRoute, onAlign, onDistribute }: StyleBarProps) {
  const alt = apple ? '⌥' : 'Alt+';
  const arrange: MenuEntry[] = [
    { label: 'Align left', hint: alt + 'A', disabled: elements.length < 2, onSelect: () => onAlign('left') },
    { label: 'Align center', hint: alt + 'H', disabled: elements.length < 2, onSelect: () => onAlign('hcenter') },
    { label: 'Align right', hint: alt + 'D', disabled: elements.length < 2, onSelect: () => onAlign('right') },
    { label: 'Align top', hint: alt + 'W', disabled: elements.length < 2, onSelect: () => onAlign('top') },
    { label: 'Align middle', hint: alt + 'V', disabled: elements.length < 2, onSelect: () => onAlign('vcenter') },
    { label: 'Align bottom', hint: alt + 'S', disabled: elements.length < 2, onSelect: () => onAlign('bottom') },
    { kind: 'separator' },
    { label: 'Distribute horizontally', hint: alt + (apple ? '⇧H' : 'Shift+H'), disabled: elements.length < 3, onSelect: () => onDistribute('horizontal') },
    { label: 'Distribute vertically', hint: alt + (apple ? '⇧V' : 'Shift+V'), disabled: elements.length < 3, onSelect: () => onDistribute('vertical') },
  ];
  const routed = elements.some((e) => e.type === 'connector' && e.route);
  return (
    <div role="toolbar" aria-label="Style" className={BAR}>
      {CONTROLS.map((control) => {
        const value = styleValue(elements, control.key);
        if (value === undefined) return null;
        const shown = value === MIXED ? 'Mixed' : (control.options.find((o) => o.value === value)?.label ?? String(value));
        return (
          <DropdownMenu
            key={control.key}
            side="bottom"
            entries={control.options.map((option) => ({ label: option.label, hint: option.value === value ? '✓' : undefined, onSelect: () => onStyle(control.key, option.value) }))}
            trigger={
              <button type="button" aria-label={`${control.label}: ${shown}`} className={TRIGGER}>
                <span className="opacity-60">{control.label}</span> {shown}
              </button>
            }
          />
        );
      })}
      {routed && (
        <button type="button" className={TRIGGER} onClick={onResetRoute}>
          Reset route
        </button>
      )}
      <DropdownMenu
        side="bottom"
        entries={arrange}
        trigger={
          <button type="button" aria-label="Align and distribute" className={TRIGGER}>
            Align and distribute
          </button>
        }
      />
    </div>
  );
}
