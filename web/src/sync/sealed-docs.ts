// Which page and database documents of a workspace are sealed (encrypted): their plain inner document stays on
// this device and syncs only through its sealed outer document. A document is sealed when the server said so or
// when its node is marked encrypted in the index document, unless it is being decrypted (forced plain). This holds
// the modes and tells listeners when one changes; the bridges that carry the content come with the encryption work.
import * as Y from 'yjs';
import { parseDocName } from '../model/doc-name';
import { nodesMap } from '../model/node-record';

type Unsubscribe = () => void;

export interface SealedDocsSource {
  onOpen(listener: (name: string, doc: Y.Doc) => void): Unsubscribe;
  onUnload(listener: (name: string, doc: Y.Doc) => void): Unsubscribe;
}

export interface SealedDocs {
  isSealed(name: string): boolean;
  markSealed(name: string): void;
  setPlain(name: string, plain: boolean): void;
  onModeChange(listener: (name: string, sealed: boolean) => void): Unsubscribe;
  /** The background pass's step after an outer document synced; nothing to open without bridges. */
  backgroundPass(outerName: string): Promise<void>;
  flush(): Promise<void>;
  destroy(): void;
}

function plainTarget(name: string): { id: string } | null {
  try {
    const parsed = parseDocName(name);
    return parsed.kind === 'page' || parsed.kind === 'db' ? { id: parsed.id } : null;
  } catch {
    return null;
  }
}

export function createSealedDocs(docs: SealedDocsSource): SealedDocs {
  const modes = new Map<string, boolean>();
  const marked = new Set<string>();
  const forcedPlain = new Set<string>();
  const listeners = new Set<(name: string, sealed: boolean) => void>();
  let index: Y.Doc | null = null;
  let destroyed = false;

  function isSealed(name: string): boolean {
    const target = plainTarget(name);
    if (!target || forcedPlain.has(name)) return false;
    if (marked.has(name)) return true;
    const node = index ? nodesMap(index).get(target.id) : undefined;
    return node instanceof Y.Map && node.get('encrypted') === true;
  }

  function evaluate(name: string): void {
    if (destroyed || !modes.has(name)) return;
    const sealed = isSealed(name);
    if (modes.get(name) === sealed) return;
    modes.set(name, sealed);
    for (const listener of [...listeners]) {
      try {
        listener(name, sealed);
      } catch (error) {
        console.error('Sealed mode listener failed', error);
      }
    }
  }

  const evaluateAll = () => [...modes.keys()].forEach(evaluate);

  const stopOpen = docs.onOpen((name, doc) => {
    let kind: string;
    try {
      kind = parseDocName(name).kind;
    } catch {
      return;
    }
    if (kind === 'index') {
      index = doc;
      nodesMap(doc).observeDeep(evaluateAll);
      evaluateAll();
    } else if (plainTarget(name)) {
      modes.set(name, isSealed(name));
    }
  });
  const stopUnload = docs.onUnload((name, doc) => {
    if (doc === index) {
      nodesMap(doc).unobserveDeep(evaluateAll);
      index = null;
    }
    modes.delete(name);
  });

  return {
    isSealed,
    markSealed(name) {
      if (!plainTarget(name)) return;
      marked.add(name);
      evaluate(name);
    },
    setPlain(name, plain) {
      if (!plainTarget(name)) return;
      if (plain) {
        forcedPlain.add(name);
        marked.delete(name);
      } else {
        forcedPlain.delete(name);
      }
      evaluate(name);
    },
    onModeChange(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    backgroundPass: async () => undefined,
    flush: async () => undefined,
    destroy() {
      if (destroyed) return;
      destroyed = true;
      stopOpen();
      stopUnload();
      if (index) nodesMap(index).unobserveDeep(evaluateAll);
      listeners.clear();
    },
  };
}
