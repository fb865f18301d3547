// What the block editor needs of happy-dom to run as in a browser: standards mode (ProseMirror reads the page's
// coordinates by it), and no "selectionchange" announced while a selection is being set, which a browser never
// does and which sends the editor reading its selection back round in a loop.
export function prepareEditorDom(): void {
  Object.defineProperty(document, 'compatMode', { value: 'CSS1Compat', configurable: true });
  document.addEventListener('selectionchange', (event) => event.stopImmediatePropagation(), true);
}
