// @vitest-environment happy-dom
import { act } from 'react';
import { describe, expect, it } from 'vitest';
import { reactRootPerTest } from '../../../testing/react-root';
import { viewColumns } from '../../views';
import { makeDatabase, P, VIEW_ID, type Fixture } from '../../testing/fixture';
import { useDatabase, useSnapshot } from '../database-context';
import { buttonIn, showDatabase, snapshotOf, typeInto } from '../testing/show-database';
import { currencyCode, PropertyMenu } from './property-menu';

const mount = reactRootPerTest();

function Menu({ propId, onInserted = () => {} }: { propId: string; onInserted?: (id: string) => void }) {
  const { localEdits } = useDatabase();
  const view = useSnapshot().views.find((candidate) => candidate.id === VIEW_ID)!;
  return <PropertyMenu view={localEdits.apply(view)} propId={propId} rename={false} onClose={() => {}} onInserted={onInserted} />;
}

// The menu lives in the body, outside the tree it is drawn from.
const field = (label: string) => document.body.querySelector<HTMLInputElement>(`[aria-label="${label}"]`)!;
const shownNames = (fixture: Fixture) => {
  const snapshot = snapshotOf(fixture);
  return viewColumns(snapshot.properties, snapshot.views.find((view) => view.id === VIEW_ID)!)
    .filter((column) => column.visible)
    .map((column) => column.property.name);
};

describe('the property menu', () => {
  it.each([
    ['eur', 'EUR'],
    [' gbp ', 'GBP'],
    ['EU', null],
    ['EURO', null],
    ['E1R', null],
    ['ÄBC', null],
  ])('reads the currency code %j as %j', (text, code) => {
    expect(currencyCode(text)).toBe(code);
  });

  it.each([
    ['left of the first column after the title', P.text, 'Insert left', ['Name', 'Property', 'Notes', 'Estimate']],
    ['right of a column', P.text, 'Insert right', ['Name', 'Notes', 'Property', 'Estimate']],
    ['right of the title', P.title, 'Insert right', ['Name', 'Property', 'Notes', 'Estimate']],
  ])('inserts a text property named Property %s', (_name, propId, label, names) => {
    const fixture = makeDatabase({ only: [P.title, P.text, P.number] });
    const inserted: string[] = [];
    showDatabase(mount, fixture, <Menu propId={propId} onInserted={(id) => inserted.push(id)} />);
    act(() => buttonIn(document.body, label).click());
    expect(shownNames(fixture)).toEqual(names);
    expect(snapshotOf(fixture).properties.find((property) => property.id === inserted[0])?.type).toBe('text');
  });

  it('offers no Insert left on the title', () => {
    showDatabase(mount, makeDatabase({ only: [P.title, P.text] }), <Menu propId={P.title} />);
    expect(buttonIn(document.body, 'Insert left')).toBeUndefined();
  });

  it('stores a prefix typed in lower case as upper case, and puts the old one back when refused', () => {
    const fixture = makeDatabase({ only: [P.title, P.code] });
    showDatabase(mount, fixture, <Menu propId={P.code} />);
    const prefix = () => snapshotOf(fixture).properties.find((property) => property.id === P.code)?.prefix;
    typeInto(field('Prefix'), 'tk2');
    expect(field('Prefix').value).toBe('TK2');
    act(() => field('Prefix').dispatchEvent(new FocusEvent('focusout', { bubbles: true })));
    expect(prefix()).toBe('TK2');
    typeInto(field('Prefix'), '9X');
    act(() => field('Prefix').dispatchEvent(new FocusEvent('focusout', { bubbles: true })));
    expect(prefix()).toBe('TK2');
    expect(field('Prefix').value).toBe('TK2');
  });

  it('recolours and moves options from their rows', () => {
    const fixture = makeDatabase({ only: [P.title, P.select] });
    showDatabase(mount, fixture, <Menu propId={P.select} />);
    const options = () => snapshotOf(fixture).properties.find((property) => property.id === P.select)!.options;
    const [first, second] = options();
    const colour = document.body.querySelector<HTMLSelectElement>(`[aria-label="Color of ${second.name}"]`)!;
    act(() => {
      colour.value = 'purple';
      colour.dispatchEvent(new Event('change', { bubbles: true }));
    });
    expect(options()[1].color).toBe('purple');
    expect(buttonIn(document.body, `Move ${first.name} up`).disabled).toBe(true);
    act(() => buttonIn(document.body, `Move ${second.name} up`).click());
    expect(options().map((option) => option.id)).toEqual([second.id, first.id]);
  });
});
