// @vitest-environment happy-dom
import { act } from 'react';
import { describe, expect, it } from 'vitest';
import { reactRootPerTest } from '../../testing/react-root';
import { byRole, byText, press } from '../../ui/testing/queries';
import type { WorkspaceAccount } from '../../workspaces/workspace-account';
import { AccountMenu, avatarInitial } from './account-menu';

const root = reactRootPerTest();

function account(over: Partial<WorkspaceAccount> = {}): WorkspaceAccount {
  return {
    name: 'Ada Lovelace',
    email: 'ada@example.org',
    owner: false,
    roleLabel: 'Editor',
    workspaceName: 'Team notes',
    synced: true,
    removed: false,
    signingOut: false,
    onSignOut: () => {},
    ...over,
  };
}

function open(value: WorkspaceAccount, visits: string[] = []) {
  root.render(<AccountMenu account={value} base="/w/ws1" labels navigate={(path) => visits.push(path)} />);
  const trigger = root.container.querySelector('button')!;
  act(() => trigger.focus());
  press(trigger, 'Enter');
}

const items = () => byRole('menuitem').map((item) => item.textContent);
const header = () => document.querySelector('[data-account-header]')!.textContent;

describe('the avatar initial', () => {
  it.each([
    ['ada', 'ada@example.org', 'A'],
    ['  ada', '', 'A'],
    ['', 'bob@example.org', 'B'],
    ['   ', ' carl@example.org', 'C'],
    ['', '', '?'],
    ['élodie', '', 'É'],
    ['😀 smile', '', '😀'],
  ])('name %j, e-mail %j → %s', (name, email, initial) => {
    expect(avatarInitial(name, email)).toBe(initial);
  });
});

describe('the account menu', () => {
  it('shows the avatar and the name, else the e-mail', () => {
    root.render(<AccountMenu account={account()} base="/w/ws1" labels navigate={() => {}} />);
    expect(root.container.textContent).toBe('AAda Lovelace');
    root.render(<AccountMenu account={account({ name: '' })} base="/w/ws1" labels navigate={() => {}} />);
    expect(root.container.textContent).toBe('Aada@example.org');
  });

  it.each([
    ['a member of a synced workspace', {}, 'Editor in Team notes'],
    ['the owner', { owner: true }, null],
    ['a local workspace', { synced: false }, null],
  ])('shows the role line for %s only when it applies', (_name, over, line) => {
    open(account(over));
    expect(header()).toBe('Ada Lovelace' + 'ada@example.org' + (line ?? ''));
  });

  it.each([
    ['synced', {}, ['Settings', 'Members', 'Sign out']],
    ['synced but removed', { removed: true }, ['Settings', 'Sign out']],
    ['local', { synced: false }, ['Settings', 'Sign out']],
  ])('lists Members only for a synced workspace that is not removed (%s)', (_name, over, expected) => {
    open(account(over));
    expect(items()).toEqual(expected);
  });

  it('goes to the settings and to the members page', () => {
    const visits: string[] = [];
    open(account(), visits);
    act(() => byText('menuitem', 'Settings')!.click());
    open(account(), visits);
    act(() => byText('menuitem', 'Members')!.click());
    expect(visits).toEqual(['/w/ws1/settings', '/w/ws1/settings/members']);
  });

  it('signs out, and refuses while signing out', () => {
    const calls: string[] = [];
    open(account({ signingOut: true, onSignOut: () => calls.push('out') }));
    const item = byText('menuitem', 'Sign out')!;
    expect(item.getAttribute('aria-disabled')).toBe('true');
    act(() => item.click());
    expect(calls).toEqual([]);
    // Signing out failed and ended: the open menu offers it again.
    root.render(<AccountMenu account={account({ onSignOut: () => calls.push('out') })} base="/w/ws1" labels navigate={() => {}} />);
    act(() => byText('menuitem', 'Sign out')!.click());
    expect(calls).toEqual(['out']);
  });
});
