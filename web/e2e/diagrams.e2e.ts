import { afterEach, beforeEach, describe, expect, inject, it } from 'vitest';
import type { BrowserContext, Page } from 'playwright-core';
import { resolve } from 'node:path';
import { hostPolicy } from '../content-policy';
import { harnessModule, openBrowser, openHarness, type Session } from './support/browser';

// The harness module web/e2e/harness/modules/diagrams.ts mounts the editor on a page holding one Mermaid block.
// The harness pages are served here with the app's own content security policy.
const h = harnessModule('diagrams');
const POLICY = hostPolicy(resolve(__dirname, '../../config/app.json'))
  .map(([name, sources]) => [name, ...sources].join(' '))
  .join('; ');

let session: Session;
let outside: string[];
let refused: string[];
let rejected: string[];
beforeEach(async () => {
  session = await openBrowser();
  outside = [];
  refused = [];
  rejected = [];
  await withPolicy(session.context);
});
afterEach(() => session.close());

async function withPolicy(context: BrowserContext): Promise<void> {
  const origin = new URL(inject('harnessUrl')).origin;
  await context.route('**/*', async (route) => {
    const url = new URL(route.request().url());
    if (url.origin !== origin) {
      outside.push(url.href);
      await route.abort();
      return;
    }
    const response = await route.fetch();
    const headers = { ...response.headers() };
    if ((headers['content-type'] ?? '').includes('text/html')) headers['content-security-policy'] = POLICY;
    await route.fulfill({ response, headers });
  });
}

async function open(code: string, options: { readOnly?: boolean; view?: 'both' | 'diagram' } = {}): Promise<Page> {
  const page = await openHarness(session.context, inject('harnessUrl'));
  page.on('console', (message) => {
    if (/Content.Security.Policy|Refused to/i.test(message.text())) refused.push(message.text());
    if (message.text().startsWith('[mermaid] diagram rejected by svg-guard: ')) rejected.push(message.text());
  });
  await h(page, 'mount', code, options);
  return page;
}

// One small diagram of every kind the renderer knows.
const DIAGRAMS: [string, string][] = [
  ['flowchart', 'flowchart TD\n  A[Start] --> B{Ok?}\n  B -->|yes| C[Done]'],
  ['sequence', 'sequenceDiagram\n  Alice->>Bob: Hi\n  Bob-->>Alice: Hello'],
  ['class', 'classDiagram\n  Animal <|-- Duck\n  Animal : +int age'],
  ['state', 'stateDiagram-v2\n  [*] --> Still\n  Still --> Moving'],
  ['entity relationship', 'erDiagram\n  CUSTOMER ||--o{ ORDER : places'],
  ['gantt', 'gantt\n  dateFormat YYYY-MM-DD\n  section A\n  Task :a1, 2024-01-01, 3d'],
  ['pie', 'pie title Pets\n  "Dogs" : 386\n  "Cats" : 85'],
  ['journey', 'journey\n  title Day\n  section Work\n  Code: 5: Me'],
  ['git graph', 'gitGraph\n  commit\n  branch dev\n  commit'],
  ['mindmap', 'mindmap\n  root((Root))\n    A\n    B'],
  ['timeline', 'timeline\n  title History\n  2020 : A\n  2021 : B'],
  ['quadrant', 'quadrantChart\n  title Q\n  x-axis Low --> High\n  y-axis Low --> High\n  A: [0.3, 0.6]'],
  ['requirement', 'requirementDiagram\n  requirement r1 {\n  id: 1\n  text: t\n  risk: high\n  verifymethod: test\n  }'],
  ['sankey', 'sankey-beta\n  A,B,10\n  B,C,5'],
  ['xy chart', 'xychart-beta\n  x-axis [a, b, c]\n  bar [1, 2, 3]'],
  ['block', 'block-beta\n  columns 2\n  a b'],
  ['packet', 'packet-beta\n  0-15: "Source"\n  16-31: "Target"'],
  ['kanban', 'kanban\n  Todo\n    [Write]'],
  ['architecture', 'architecture-beta\n  service db(database)[DB]\n  service api(server)[API]\n  db:L -- R:api'],
  ['C4', 'C4Context\n  Person(a, "User")\n  System(b, "App")\n  Rel(a, b, "Uses")'],
  ['radar', 'radar-beta\n  axis a, b, c\n  curve x{1, 2, 3}'],
  ['treemap', 'treemap-beta\n  "A"\n    "B": 10\n    "C": 20'],
];

describe('every diagram kind', () => {
  it('shows each as a diagram or as not shown, and nothing leaves the origin', async () => {
    const page = await open('');
    const states: Record<string, string> = {};
    for (const [name, code] of DIAGRAMS) {
      await h(page, 'mount', code);
      const { state, text } = await h(page, 'settled');
      states[name] = state === 'error' ? `error: ${text}` : state;
    }
    // The figures for the closing note: which kinds the policy or the check keep from showing.
    console.log('diagram kinds:', JSON.stringify(states), 'refused by the policy:', refused, 'rejected:', rejected);
    for (const [name, state] of Object.entries(states)) expect([name, ['ready', 'unsafe']]).toEqual([name, expect.arrayContaining([state])]);
    expect(outside).toEqual([]);
  });

  it('keeps labels as SVG text and the level strict whatever a directive asks', async () => {
    const code = '%%{init: {"securityLevel": "loose", "htmlLabels": true, "flowchart": {"htmlLabels": true}}}%%\nflowchart TD\n  A[<b>bold</b>] --> B\n  click A href "https://example.com"';
    const page = await open(code);
    const { state } = await h(page, 'settled');
    if (state === 'ready') expect(await h(page, 'shownSvg')).toMatchObject({ foreignObjects: 0, links: 0 });
    else expect(state).toBe('unsafe');
    expect(outside).toEqual([]);
  });

  it('shows a syntax error with its line', async () => {
    const page = await open('flowchart TD\n  A --> B\n  B --> --> C');
    const { state, text } = await h(page, 'settled');
    expect(state).toBe('error');
    expect(text).toMatch(/Line 3, column \d+: /);
  });
});

describe('diagram views', () => {
  it('hides the code in "diagram" view until the caret enters the block', async () => {
    const page = await open('flowchart TD\n  A --> B', { view: 'diagram' });
    await h(page, 'settled');
    const code = page.locator('.page-editor [data-content-type="codeBlock"] pre');
    expect(await code.isVisible()).toBe(false);
    await h(page, 'placeCaret', true);
    await code.waitFor({ state: 'visible' });
    await h(page, 'placeCaret', false);
    await code.waitFor({ state: 'hidden' });
    expect(await page.getByRole('button', { name: 'Diagram', pressed: true }).count()).toBe(1);
  });

  it('shows only the diagram in a read-only page', async () => {
    const page = await open('flowchart TD\n  A --> B', { readOnly: true });
    expect((await h(page, 'settled')).state).toBe('ready');
    expect(await page.locator('.page-editor [data-content-type="codeBlock"] pre').isVisible()).toBe(false);
    expect(await page.getByRole('button', { name: 'Code and diagram' }).count()).toBe(0);
  });

  it('opens the full view, drawn under its own ids, and closes it with Escape', async () => {
    const page = await open('flowchart TD\n  A --> B');
    await h(page, 'settled');
    await page.getByRole('button', { name: 'Full view' }).click();
    const dialog = page.getByRole('dialog', { name: 'Diagram' });
    await dialog.locator('svg').first().waitFor();
    expect(await dialog.getAttribute('aria-describedby')).toBeTruthy();
    await page.getByText('Scroll or pinch to zoom, drag to move, Escape to close.').waitFor();
    const ids = await page.locator('svg[id^="qbm"]').evaluateAll((nodes) => nodes.map((node) => node.id));
    expect(new Set(ids).size).toBe(ids.length);
    expect(ids.some((id) => id.startsWith('qbmf'))).toBe(true);
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
  });
});
