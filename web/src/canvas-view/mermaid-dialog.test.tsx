// @vitest-environment happy-dom
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { reactRootPerTest } from '../testing/react-root';

// The renderer answers by the text: a parse error, a picture with a script, or a picture naming the text.
vi.mock('../editor/blocks/mermaid-renderer', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../editor/blocks/mermaid-renderer')>()),
  renderDiagram: vi.fn(async (_id: string, text: string) => {
    if (text.includes('broken')) return { error: { message: 'Parse error on line 2:\n---^\nExpecting NODE', code: 'parse', line: 2, column: 3 } };
    if (text.includes('evil')) return { svg: '<svg xmlns="http://www.w3.org/2000/svg"><script>alert(1)</script></svg>' };
    return { svg: `<svg xmlns="http://www.w3.org/2000/svg"><text>${text.length}</text></svg>` };
  }),
}));
import { renderDiagram } from '../editor/blocks/mermaid-renderer';
import { MermaidDialog } from './mermaid-dialog';
import { MERMAID_TEXT_KEY, SAMPLE_FLOWCHART } from './mermaid-insert';

const root = reactRootPerTest();
const rendered = vi.mocked(renderDiagram);

const code = () => document.querySelector<HTMLTextAreaElement>('textarea[aria-label="Mermaid code"]')!;
const preview = () => document.querySelector<HTMLElement>('[aria-label="Preview"]')!;
const button = (label: string) => [...document.querySelectorAll('button')].find((b) => b.textContent === label)!;
const settle = (ms = 0) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));

function type(value: string) {
  act(() => {
    Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value')!.set!.call(code(), value);
    code().dispatchEvent(new Event('input', { bubbles: true }));
  });
}

async function open(onInsert: (text: string) => Promise<string | null> = async () => null) {
  const calls = { inserted: [] as string[], closed: 0 };
  root.render(
    <MermaidDialog
      onInsert={(text) => {
        calls.inserted.push(text);
        return onInsert(text);
      }}
      onClose={() => calls.closed++}
    />,
  );
  await settle();
  return calls;
}

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  rendered.mockClear();
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('the Mermaid dialog', () => {
  it('starts from the sample flowchart, draws it at once and again only once typing rests for 150 ms', async () => {
    await open();
    expect(document.querySelector('[role="dialog"]')!.textContent).toContain('Insert Mermaid diagram');
    expect(code().value).toBe(SAMPLE_FLOWCHART);
    expect(rendered.mock.calls.map((call) => call[1])).toEqual([SAMPLE_FLOWCHART]);
    expect(preview().dataset.state).toBe('ready');
    expect(preview().querySelector('svg')).not.toBeNull();

    type('graph LR\nA-->B');
    await settle(100);
    type('graph LR\nA-->C');
    await settle(149);
    expect(rendered).toHaveBeenCalledTimes(1);
    await settle(1);
    expect(rendered.mock.calls.map((call) => call[1])).toEqual([SAMPLE_FLOWCHART, 'graph LR\nA-->C']);
  });

  it.each([
    ['a blank text, typed', '   ', 'empty', 'Type a Mermaid diagram'],
    ['a stored text with a syntax error', 'graph LR\nbroken', 'error', 'Line 2, column 3: Expecting NODE'],
    ['a stored picture the guard refuses', 'graph LR\nevil', 'unsafe', "This diagram can't be shown"],
  ])('shows %s', async (_name, text, state, message) => {
    localStorage.setItem(MERMAID_TEXT_KEY, text);
    await open();
    const blank = text.trim() === '';
    // A blank stored text starts from the sample.
    expect(code().value).toBe(blank ? SAMPLE_FLOWCHART : text);
    if (blank) {
      type(text);
      await settle(150);
    }
    expect(preview().dataset.state).toBe(state);
    expect(preview().textContent).toContain(message);
    expect(preview().querySelector('svg')).toBeNull();
  });

  it('inserts with Ctrl+Enter, keeps the text for next time and closes', async () => {
    const calls = await open();
    type('graph TD\nX-->Y');
    act(() => void code().dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', ctrlKey: true, bubbles: true, cancelable: true })));
    await settle();
    expect(calls).toEqual({ inserted: ['graph TD\nX-->Y'], closed: 1 });
    expect(localStorage.getItem(MERMAID_TEXT_KEY)).toBe('graph TD\nX-->Y');
  });

  it('stays open with the failure and inserts nothing on Cancel', async () => {
    const calls = await open(async () => 'There is nothing to insert.');
    act(() => button('Insert').click());
    await settle();
    expect(document.querySelector('[role="alert"]')!.textContent).toBe('There is nothing to insert.');
    expect(calls.closed).toBe(0);
    act(() => void code().dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true })));
    act(() => button('Cancel').click());
    expect(calls).toEqual({ inserted: [SAMPLE_FLOWCHART], closed: 1 });
  });
});
