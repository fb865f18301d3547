// @vitest-environment happy-dom
// The unlock form: its two fields, the switch that clears the field, the busy label, the blank field, the texts.
import { act } from 'react';
import { describe, expect, it } from 'vitest';
import { reactRootPerTest } from '../../testing/react-root';
import type { UnlockSecret } from './key-set';
import { UnlockError } from './unlock-error';
import { UnlockForm } from './unlock-form';

const root = reactRootPerTest();
const q = <T extends Element>(selector: string) => root.container.querySelector<T>(selector)!;
const field = () => q<HTMLInputElement>('input');
const submit = () => q<HTMLButtonElement>('button[type="submit"]');
const switcher = () => q<HTMLButtonElement>('button[type="button"]');

function type(value: string) {
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
  act(() => {
    setter.call(field(), value);
    field().dispatchEvent(new Event('input', { bubbles: true }));
  });
}

function deferred() {
  let settle!: (error?: unknown) => void;
  const promise = new Promise<void>((resolve, reject) => (settle = (error) => (error ? reject(error) : resolve())));
  return { promise, settle };
}

describe('the unlock form', () => {
  it('asks for the passphrase, or the recovery key after the switch, clearing the field', () => {
    root.render(<UnlockForm onUnlock={async () => {}} />);
    expect([field().type, field().getAttribute('aria-label'), switcher().textContent]).toEqual(['password', 'Encryption passphrase', 'Use recovery key instead']);
    type('half typed');
    act(() => switcher().click());
    expect([field().type, field().getAttribute('aria-label'), field().placeholder, field().value]).toEqual(['text', 'Recovery key', 'ZQRK-…', '']);
    expect(switcher().textContent).toBe('Use passphrase instead');
    act(() => switcher().click());
    expect(field().type).toBe('password');
  });

  it('keeps the button disabled while the field is blank', () => {
    root.render(<UnlockForm onUnlock={async () => {}} submitLabel="Open" />);
    expect([submit().disabled, submit().textContent]).toEqual([true, 'Open']);
    type('   ');
    expect(submit().disabled).toBe(true);
    type('x');
    expect(submit().disabled).toBe(false);
  });

  it('reads "Checking…" while it works, sends the secret of its field, and shows why it failed', async () => {
    const calls: UnlockSecret[] = [];
    const pending = deferred();
    root.render(<UnlockForm onUnlock={(secret) => (calls.push(secret), pending.promise)} />);
    act(() => switcher().click());
    type('ZQRK-wrong');
    await act(async () => submit().click());
    expect([submit().textContent, submit().disabled]).toEqual(['Checking…', true]);
    await act(async () => pending.settle(new UnlockError('bad-recovery-key')));
    expect(calls).toEqual([{ recoveryKey: 'ZQRK-wrong' }]);
    expect(q('[role="alert"]').textContent).toBe("That isn't a recovery key. Check for a typo: it starts with ZQRK.");
    expect(submit().textContent).toBe('Unlock');
  });
});
