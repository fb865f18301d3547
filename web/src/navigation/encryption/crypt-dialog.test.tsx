// @vitest-environment happy-dom
import { act } from 'react';
import { describe, expect, it, vi } from 'vitest';
import * as Y from 'yjs';
import { reactRootPerTest } from '../../testing/react-root';
import { addNode } from '../../sync/sealed/testing/crypt-world';
import type { Target } from '../../sync/sealed/targets';
import { CryptDialog } from './crypt-dialog';

const root = reactRootPerTest();
const button = (label: string) => [...document.querySelectorAll('button')].find((b) => b.textContent === label) as HTMLButtonElement | undefined;
const flush = () => act(async () => void (await new Promise((resolve) => setTimeout(resolve, 0))));

function tree(subPages: number, encrypted = false) {
  const index = new Y.Doc();
  addNode(index, 'p', { title: 'Plans', encrypted });
  for (let i = 0; i < subPages; i++) addNode(index, 's' + i, { parentId: 'p' });
  return index;
}

describe('the encrypt dialog', () => {
  it('encrypts the page with its sub-pages unless the box is cleared, and closes with a notice', async () => {
    const runs: Target[][] = [];
    const onDone = vi.fn();
    const onClose = vi.fn();
    root.render(
      <CryptDialog mode="encrypt" node={{ id: 'p', kind: 'page', title: 'Plans', encrypted: false }} index={tree(2)} run={async (_mode, targets) => (runs.push(targets), { total: targets.length, done: targets.length })} onDone={onDone} onClose={onClose} />,
    );
    await flush();
    expect(document.body.textContent).toContain('Encrypt "Plans"?');
    const box = document.querySelector<HTMLInputElement>('input[type="checkbox"]')!;
    expect(box.checked).toBe(true);
    act(() => box.click());
    act(() => button('Encrypt')!.click());
    await flush();
    expect(runs.map((targets) => targets.map((target) => target.id))).toEqual([['p']]);
    expect(onDone).toHaveBeenCalledWith('Encrypted');
    expect(onClose).toHaveBeenCalled();
  });

  it('shows how far a failed run got and offers Retry and Close', async () => {
    let fail = true;
    const onClose = vi.fn();
    root.render(
      <CryptDialog
        mode="decrypt"
        node={{ id: 'p', kind: 'page', title: 'Plans', encrypted: true }}
        index={tree(0, true)}
        run={async (_mode, targets) => (fail ? { total: targets.length, done: 0, error: 'Unlock encrypted pages on this device first.' } : { total: 1, done: 1 })}
        onDone={() => undefined}
        onClose={onClose}
      />,
    );
    await flush();
    expect(button('Decrypt')).toBeDefined();
    act(() => button('Decrypt')!.click());
    await flush();
    expect(document.querySelector('[role="alert"]')!.textContent).toBe('0 of 1 page decrypted. Unlock encrypted pages on this device first.');
    expect(button('Close')).toBeDefined();
    fail = false;
    act(() => button('Retry')!.click());
    await flush();
    expect(onClose).toHaveBeenCalled();
  });
});
