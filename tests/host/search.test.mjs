// Search and links in the real host: the page's own store (the native store in direct mode) is reached over the tab
// channel as a second tab would, documents are appended as the document manager appends them, and the data
// worker's indexer runs its SQL on the native store.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { freshProfile, repoRoot, startDisplay, startHost, STORE_CHANNEL, waitFor } from './harness.mjs';

const Y = createRequire(join(repoRoot, 'web/package.json'))('yjs');

let display;
before(async () => {
  display = await startDisplay();
});
after(() => display.stop());

async function withHost(body) {
  const profile = freshProfile();
  const host = await startHost({ profile, env: display.env });
  try {
    await host.ready();
    await host.eval(STORE_CHANNEL);
    return await body(host);
  } finally {
    await host.stop();
    profile.remove();
  }
}


const bytes = (update) => `new Uint8Array([${Array.from(update).join(',')}])`;
const call = (host, op, args) => host.eval(`return await window.__storeCall(${JSON.stringify(op)}, ${args});`);
const append = (host, name, update) => call(host, 'appendUpdates', `[${JSON.stringify(name)}, [${bytes(update)}]]`);

/** Collects the update of each change, as the document manager hands them to the store. */
function recorded(doc) {
  const updates = [];
  doc.on('update', (update) => updates.push(update));
  return () => Y.mergeUpdates(updates.splice(0));
}

function indexWith(pages) {
  const doc = new Y.Doc();
  const take = recorded(doc);
  doc.transact(() => {
    for (const [id, title] of Object.entries(pages)) {
      const node = new Y.Map();
      doc.getMap('nodes').set(id, node);
      node.set('kind', 'page');
      node.set('title', title);
    }
  });
  return take();
}

/** A page of one paragraph; returns its first update and a way to type at the end of its text. */
function pageWith(parts) {
  const doc = new Y.Doc();
  const take = recorded(doc);
  const text = new Y.XmlText();
  doc.transact(() => {
    const group = new Y.XmlElement('blockGroup');
    const container = new Y.XmlElement('blockContainer');
    const paragraph = new Y.XmlElement('paragraph');
    container.setAttribute('id', 'blockAAAAAAAAAAAAAAAA');
    paragraph.insert(0, parts.map((part) => {
      if (typeof part === 'string') return text;
      const mention = new Y.XmlElement('pageMention');
      mention.setAttribute('pageId', part.mention);
      return mention;
    }));
    container.insert(0, [paragraph]);
    group.insert(0, [container]);
    doc.getXmlFragment('content').insert(0, [group]);
    const first = parts.find((part) => typeof part === 'string');
    if (first) text.insert(0, first);
  });
  return { first: take(), type: (chars) => (text.insert(text.length, chars), take()) };
}

describe('search and links in the host', () => {
  it('finds a word typed into a page', async () => {
    await withHost(async (host) => {
      await append(host, 'ws:w1:index', indexWith({ pageA: 'Garden notes' }));
      const page = pageWith(['Tomatoes and ']);
      await append(host, 'ws:w1:page:pageA', page.first);
      await waitFor(async () => (await call(host, 'search', `['w1', 'tomatoes']`)).length > 0, { what: 'the page' });

      await append(host, 'ws:w1:page:pageA', page.type('quokka'));
      const elapsed = await host.eval(`
        const start = performance.now();
        while (performance.now() - start < 10000) {
          const hits = await window.__storeCall('search', ['w1', 'quokka']);
          if (hits.length > 0) return Math.round(performance.now() - start);
          await new Promise((r) => setTimeout(r, 25));
        }
        return -1;`);
      // Found at all within the poll; how fast is measured by bench/search.sh, not here.
      assert.ok(elapsed >= 0, 'the word was never found');
      const hits = await call(host, 'search', `['w1', 'quokka']`);
      assert.deepEqual(
        hits.map((hit) => [hit.pageId, hit.blockId, hit.title, hit.snippet]),
        [['pageA', 'blockAAAAAAAAAAAAAAAA', 'Garden notes', 'Tomatoes and quokka']],
      );
    });
  });

  it("lists page A in page B's backlinks once A links to B", async () => {
    await withHost(async (host) => {
      await append(host, 'ws:w1:index', indexWith({ pageA: 'Alpha', pageB: 'Beta' }));
      await append(host, 'ws:w1:page:pageA', pageWith(['see ', { mention: 'pageB' }]).first);
      const links = await waitFor(async () => {
        const found = await call(host, 'backlinks', `['w1', 'pageB']`);
        return found.length > 0 && found;
      }, { what: 'the backlink' });
      assert.deepEqual(links, [{ sourceId: 'pageA', blockId: 'blockAAAAAAAAAAAAAAAA', kind: 1, context: 'see Beta' }]);
      assert.deepEqual(await call(host, 'search', `['w1', "'; DROP TABLE search_fts; --"]`), []);
      assert.equal((await call(host, 'search', `['w1', 'beta']`))[0].pageId, 'pageB');
    });
  });

  it('answers searches typed into one field with the newest answer, each older one either answered or cancelled', async () => {
    await withHost(async (host) => {
      await append(host, 'ws:w1:index', indexWith({ pageA: 'Garden notes' }));
      await append(host, 'ws:w1:page:pageA', pageWith(['Tomatoes and tomatillos']).first);
      const plain = await waitFor(async () => {
        const found = await call(host, 'search', `['w1', 'tomat']`);
        return found.length > 0 && found;
      }, { what: 'the page' });
      const outcomes = await host.eval(`
        const typed = ['t', 'to', 'tom', 'toma', 'tomat'].map((query) =>
          window.__storeCall('search', ['w1', query, { lane: 'box' }]).then(
            (hits) => ({ query, hits }),
            (error) => ({ query, error: String(error && error.message) })));
        return await Promise.all(typed);`);
      const newest = outcomes.pop();
      assert.deepEqual(newest, { query: 'tomat', hits: plain });
      for (const outcome of outcomes) {
        if ('error' in outcome) assert.equal(outcome.error, 'search cancelled', outcome.query);
        else assert.ok(outcome.hits.length > 0, outcome.query);
      }
    });
  });
});
