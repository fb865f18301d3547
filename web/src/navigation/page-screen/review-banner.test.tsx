// @vitest-environment happy-dom
// The review banner: its line for each origin, the setting that hides it, and "Mark reviewed".
import { act } from 'react';
import { describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { createNode } from '../../documents/tree-changes';
import { getNode } from '../../documents/tree-queries';
import { setAiReviewBanner } from '../../documents/user-doc';
import type { NodeOrigin } from '../../model/node-record';
import { reactRootPerTest } from '../../testing/react-root';
import { ReviewBanner } from './review-banner';

const root = reactRootPerTest();

function mount(origin: NodeOrigin, { setting = true, readOnly = null as 'viewer' | null } = {}) {
  const index = new Y.Doc();
  const userDoc = new Y.Doc();
  createNode(index, { id: 'p1', kind: 'page', title: 'Notes', parentId: null, userId: 'u1', origin });
  setAiReviewBanner(userDoc, setting);
  root.render(<ReviewBanner index={index} userDoc={userDoc} pageId="p1" readOnly={readOnly} />);
  return { index, userDoc };
}

const banner = () => root.container.querySelector<HTMLElement>('[data-review-banner]');
const markButton = () => [...root.container.querySelectorAll('button')].find((item) => item.textContent === 'Mark reviewed')!;

describe('the review banner', () => {
  it.each<{ name: string; origin: NodeOrigin; text: string | null; link?: string }>([
    { name: 'AI with a model', origin: { by: 'ai', reviewed: false, model: 'llama3.2' }, text: 'Written by AI (llama3.2), not reviewed yetMark reviewed' },
    { name: 'AI without a model', origin: { by: 'ai', reviewed: false }, text: 'Written by AI, not reviewed yetMark reviewed' },
    {
      name: 'a capture with a web source',
      origin: { by: 'capture', reviewed: false, sourceUrl: 'https://news.example.org/a/b?c=1' },
      text: 'Captured, not reviewed yet · news.example.orgMark reviewed',
      link: 'https://news.example.org/a/b?c=1',
    },
    { name: 'a capture from a file address', origin: { by: 'capture', reviewed: false, sourceUrl: 'file:///tmp/x.html' }, text: 'Captured, not reviewed yetMark reviewed' },
    { name: 'reviewed AI writing', origin: { by: 'ai', reviewed: true }, text: null },
    { name: "the person's own page", origin: { by: 'user', reviewed: false }, text: null },
  ])('$name', ({ origin, text, link }) => {
    mount(origin);
    expect(banner()?.textContent ?? null).toBe(text);
    const anchor = banner()?.querySelector('a');
    expect(anchor?.getAttribute('href') ?? undefined).toBe(link);
    if (anchor) {
      expect(anchor.target).toBe('_blank');
      expect(anchor.rel.split(' ')).toContain('noreferrer');
    }
  });

  it('follows the setting', () => {
    const { userDoc } = mount({ by: 'ai', reviewed: false }, { setting: false });
    expect(banner()).toBeNull();
    act(() => setAiReviewBanner(userDoc, true));
    expect(banner()).not.toBeNull();
  });

  it('"Mark reviewed" marks the page and the banner goes', () => {
    const { index } = mount({ by: 'ai', reviewed: false, model: 'm' });
    act(() => markButton().click());
    expect(getNode(index, 'p1')!.origin).toEqual({ by: 'ai', reviewed: true, model: 'm' });
    expect(banner()).toBeNull();
  });

  it('is disabled in a read-only workspace, saying why', () => {
    const { index } = mount({ by: 'ai', reviewed: false }, { readOnly: 'viewer' });
    expect(markButton().disabled).toBe(true);
    expect(markButton().title).toBe('You can view this workspace');
    expect(getNode(index, 'p1')!.origin.reviewed).toBe(false);
  });
});
