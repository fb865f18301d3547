// The web application's layers, checked on every import (`npm run check-layers`). From the bottom:
//   model       stored forms and names every layer reads; imports nothing of ours
//   data        store, documents, mirror, transfer, editor/schema, editor/convert, databases, graph: no React screens, no host
//   session     the server connection: where the server is, the token, the server's state in the query cache
//   assistant   the AI client beside the session: the model, the session, the host door and the store's types only
//   chat        AI chat threads, their sync and the turn's rules: over the AI client, the session and the documents
//   ui          the component kit: knows no data
//   editor      the rest of editor/, workspaces and session/screens: built on the data layers and the kit
//   database screens  databases/screens/: the table, board and row screens over the database engine
//   navigation  page screens and tree actions
//   screens     app/ and main.tsx, on top
// platform/ is the one door to the host: the screens and the layers just below them may use it, the data layers,
// the kit and the editor may not, and only its loader reaches the channel itself.
// Type-only imports count (a type is a dependency too); tests obey the same layers.

const MODEL = '^src/model/';
const DATA = '^src/(store|documents|mirror|transfer|editor/schema|editor/convert|databases(?!/screens/)|graph)/';
const SESSION = '^src/session/(?!screens/)';
const SESSION_SCREENS = '^src/session/screens/';
const ASSISTANT = '^src/assistant/';
const CHAT = '^src/chat/';
const UI = '^src/ui/';
const EDITOR = '^src/editor/(?!schema/|convert/)';
const WORKSPACES = '^src/workspaces/';
const DATABASE_SCREENS = '^src/databases/screens/';
const NAVIGATION = '^src/navigation/';
const SCREENS = '^src/(app/|main\\.tsx$)';
const SCREEN_FOLDERS = '^src/app/[^/]+';
const PLATFORM = '^src/platform/';
// Encryption: the core is pure (WebCrypto only); the account keys sit above the session and the data layers.
const SYNC = '^src/sync/';
const E2EE_CORE = '^src/sync/e2ee-core/';
const SHARED_TEST_HELPERS = '^src/testing/';
// The canvas model: pure functions over a page's document, beside the data layers.
const CANVAS = '^src/canvas/';
// The agent's workspace tools: over the data layers, the block edits and the page templates; the chat uses them.
const AGENT = '^src/agent/';
// The canvas screen: the board over the canvas model, at the editor's level, drawn by the page screen.
const CANVAS_VIEW = '^src/canvas-view/';
// Test code: test files, testing/ folders and test-*.ts helpers (notations, generators).
const TESTS = '(\\.test\\.tsx?$|/testing/|/test-[^/]+$)';

const anyOf = (...layers) => ({ path: layers.join('|') });

module.exports = {
  forbidden: [
    {
      name: 'no-cycle',
      comment: 'Two modules that import each other, directly or around a loop, cannot be understood or changed apart.',
      severity: 'error',
      from: {},
      to: { circular: true },
    },
    {
      name: 'model-stands-alone',
      comment: 'The model is the ground floor: every layer reads it, so it reads none of them.',
      severity: 'error',
      from: { path: MODEL },
      to: { path: '^src/', pathNot: `${MODEL}|${SHARED_TEST_HELPERS}` },
    },
    {
      name: 'data-below-screens',
      comment: 'The data layers know nothing of the kit, the editor, the screens or the host.',
      severity: 'error',
      from: { path: DATA },
      to: anyOf(UI, EDITOR, WORKSPACES, DATABASE_SCREENS, NAVIGATION, SCREENS, PLATFORM, SESSION, SESSION_SCREENS, ASSISTANT),
    },
    {
      name: 'canvas-is-data',
      comment: 'The canvas model reads the page document with the model, the order keys, the starter texts and the page schema only: no screen, store or host.',
      severity: 'error',
      from: { path: CANVAS },
      to: {
        path: '^src/',
        pathNot: `${CANVAS}|${MODEL}|^src/documents/(order-keys|starter)\\.ts$|^src/editor/(schema|convert)/|${SHARED_TEST_HELPERS}`,
      },
    },
    {
      name: 'canvas-view-below-navigation',
      comment: 'The canvas board is drawn by the page screen and gets the host\'s services through the editor\'s callbacks.',
      severity: 'error',
      from: { path: CANVAS_VIEW },
      to: anyOf(NAVIGATION, SCREENS, PLATFORM, DATABASE_SCREENS),
    },
    {
      name: 'canvas-view-above-editor',
      comment: 'The editor, the workspaces and the data layers know nothing of the canvas board.',
      severity: 'error',
      from: { path: `${EDITOR}|${WORKSPACES}|${DATA}|${SESSION}|${ASSISTANT}|${UI}` },
      to: { path: CANVAS_VIEW },
    },
    {
      name: 'session-beside-data',
      comment: 'The server connection sits with the data layers: it reads the model, the host door and the store\'s types, never a screen.',
      severity: 'error',
      from: { path: SESSION },
      to: anyOf(UI, EDITOR, WORKSPACES, NAVIGATION, SCREENS, SESSION_SCREENS, ASSISTANT, '^src/(documents|mirror|editor/schema)/'),
    },
    {
      name: 'assistant-beside-session',
      comment: 'The AI client reads the model, the server connection and the host door; the screens use it, never the other way round.',
      severity: 'error',
      from: { path: ASSISTANT },
      to: { path: '^src/', pathNot: `${ASSISTANT}|${MODEL}|${SESSION}|${PLATFORM}|^src/store/|${SHARED_TEST_HELPERS}` },
    },
    {
      name: 'assistant-reads-store-types',
      comment: 'Of the store the AI client may know the shapes only; the device agent is handed the store itself.',
      severity: 'error',
      from: { path: ASSISTANT },
      to: { path: '^src/store/', dependencyTypesNot: ['type-only'] },
    },
    {
      name: 'session-reads-store-types',
      comment: 'Of the store the server connection may know the shapes only.',
      severity: 'error',
      from: { path: SESSION },
      to: { path: '^src/store/', dependencyTypesNot: ['type-only'] },
    },
    {
      name: 'chat-beside-assistant',
      comment: 'Chat threads read the model, the documents, the server connection and the AI client; the screens use them.',
      severity: 'error',
      from: { path: CHAT },
      to: { path: '^src/', pathNot: `${CHAT}|${MODEL}|${SESSION}|${ASSISTANT}|^src/documents/|^src/store/|${SHARED_TEST_HELPERS}` },
    },
    {
      name: 'below-chat',
      comment: 'The layers the chat threads stand on never reach up to them.',
      severity: 'error',
      from: { path: `${DATA}|${SESSION}|${ASSISTANT}|${MODEL}|${UI}|${CANVAS}` },
      to: { path: CHAT },
    },
    {
      name: 'agent-over-data',
      comment: 'The agent\'s tools change the workspace through the data layers\' own functions, and draw nothing.',
      severity: 'error',
      from: { path: AGENT },
      to: {
        path: '^src/',
        pathNot: `${AGENT}|${MODEL}|${DATA}|${CANVAS}|${SESSION}|${ASSISTANT}|^src/editor/edits/|^src/workspaces/page-templates\\.ts$|${SHARED_TEST_HELPERS}`,
      },
    },
    {
      name: 'agent-above-data',
      comment: 'Only the chat above calls the agent\'s tools; no layer it builds on knows them.',
      severity: 'error',
      from: { path: `${MODEL}|${DATA}|${CANVAS}|${SESSION}|${ASSISTANT}|${UI}|^src/editor/|${WORKSPACES}` },
      to: { path: AGENT },
    },
    {
      name: 'kit-knows-no-data',
      comment: 'The component kit is drawn from props alone, so any screen can use it.',
      severity: 'error',
      from: { path: UI },
      to: { path: '^src/', pathNot: `${UI}|${MODEL}|${SHARED_TEST_HELPERS}` },
    },
    {
      name: 'editor-below-navigation',
      comment: 'The editor and the workspace model are used by the screens, never the other way round.',
      severity: 'error',
      from: { path: `${EDITOR}|${WORKSPACES}|${SESSION_SCREENS}` },
      to: anyOf(NAVIGATION, SCREENS),
    },
    {
      name: 'database-screens-below-navigation',
      comment: 'The database screens are drawn by the page screens and the routes, and hand rows back through callbacks.',
      severity: 'error',
      from: { path: DATABASE_SCREENS },
      to: anyOf(NAVIGATION, SCREENS, PLATFORM),
    },
    {
      name: 'editor-below-database-screens',
      comment: 'The editor draws database blocks through its host\'s callbacks, never by importing the screens.',
      severity: 'error',
      from: { path: `${EDITOR}|${WORKSPACES}` },
      to: { path: DATABASE_SCREENS },
    },
    {
      name: 'editor-without-host',
      comment: 'The editor runs the same in a browser and in the host; the screens hand it what the host offers.',
      severity: 'error',
      from: { path: EDITOR },
      to: anyOf(PLATFORM),
    },
    {
      name: 'navigation-below-screens',
      comment: 'Navigation is drawn inside the screens; what it shares with them lives below both.',
      severity: 'error',
      from: { path: NAVIGATION },
      to: anyOf(SCREENS),
    },
    {
      name: 'e2ee-core-stands-alone',
      comment: 'The encryption core has no state and no I/O: it imports nothing of ours beyond itself.',
      severity: 'error',
      from: { path: E2EE_CORE },
      to: { path: '^src/', pathNot: `${E2EE_CORE}|${SHARED_TEST_HELPERS}` },
    },
    {
      name: 'sync-below-screens',
      comment: 'Sync and encryption serve the screens and the editor, never the other way round.',
      severity: 'error',
      from: { path: SYNC },
      to: anyOf(EDITOR, WORKSPACES, NAVIGATION, SCREENS),
    },
    {
      name: 'data-below-sync',
      comment: 'The data layers and the server connection know nothing of sync and encryption.',
      severity: 'error',
      from: { path: `${DATA}|${SESSION}|${MODEL}` },
      to: { path: SYNC },
    },
    {
      name: 'platform-is-a-door',
      comment: 'The platform adapter carries the host to the page and nothing back: it reads only the model and the store\'s wire shapes.',
      severity: 'error',
      from: { path: PLATFORM },
      to: { path: '^src/', pathNot: `${PLATFORM}|${MODEL}|^src/store/protocol\\.ts$` },
    },
    {
      name: 'one-way-to-the-host',
      comment: 'Only the platform\'s loader builds the desktop adapter over the channel; everyone else asks the loader.',
      severity: 'error',
      from: { pathNot: PLATFORM },
      to: { path: '^src/platform/(bridge|desktop-platform)\\.ts$', dependencyTypesNot: ['type-only'] },
    },
    {
      name: 'screens-one-way',
      comment: 'The screen folders of app/ import each other one way only, or they are one folder.',
      severity: 'error',
      scope: 'folder',
      from: { path: SCREEN_FOLDERS },
      to: { path: SCREEN_FOLDERS, circular: true, viaOnly: { path: SCREEN_FOLDERS } },
    },
    {
      name: 'test-helpers-in-tests',
      comment: 'Fakes and fixtures are for tests; shipped code never imports them.',
      severity: 'error',
      from: { path: '^src/', pathNot: TESTS },
      to: { path: TESTS },
    },
    {
      name: 'declared-packages',
      comment: 'A package the code runs must be in package.json, or a clean install breaks it.',
      severity: 'error',
      from: {},
      to: { dependencyTypes: ['npm-no-pkg', 'npm-unknown', 'unknown', 'undetermined'], dependencyTypesNot: ['type-only'] },
    },
  ],
  options: {
    tsPreCompilationDeps: true,
    tsConfig: { fileName: 'tsconfig.json' },
    doNotFollow: { path: 'node_modules' },
    exclude: { path: '\\.d\\.ts$' },
    reporterOptions: { text: { highlightFocused: true } },
    // Packages that name their entry points only in "exports" (mermaid) resolve through them.
    enhancedResolveOptions: { exportsFields: ['exports'], conditionNames: ['import', 'require', 'node', 'default'] },
  },
};
