// An open database for action tests: the fixture, the index manager as the workspace makes it, the database's own
// manager, and the notices shown.
import * as Y from 'yjs';
import { nodesMap, settingsMap } from '../../model/node-record';
import { ORIGIN_LOCAL } from '../../documents/origins';
import { DatabaseActions, type Notice } from '../actions';
import { CombinedUndo, createDatabaseUndo } from '../undo';
import { USER, makeDatabase, type Fixture } from './fixture';

export function openDatabase(
  fixture: Fixture = makeDatabase(),
  options: { readOnly?: string; timeZone?: string } = {},
) {
  const indexUndo = new Y.UndoManager([nodesMap(fixture.indexDoc), settingsMap(fixture.indexDoc)], {
    trackedOrigins: new Set([ORIGIN_LOCAL]),
  });
  const dbUndo = createDatabaseUndo(fixture.dbDoc);
  const undo = new CombinedUndo([dbUndo, indexUndo]);
  const notices: Notice[] = [];
  let readOnly = options.readOnly ?? null;
  const actions = new DatabaseActions({
    indexDoc: fixture.indexDoc,
    dbDoc: fixture.dbDoc,
    dbId: fixture.dbId,
    undo,
    userId: USER,
    notify: (notice) => notices.push(notice),
    readOnly: () => readOnly,
    timeZone: options.timeZone,
  });
  const vectors = () =>
    [Y.encodeStateVector(fixture.indexDoc), Y.encodeStateVector(fixture.dbDoc)].map((v) => [...v].join());
  return {
    ...fixture,
    actions,
    undo,
    indexUndo,
    dbUndo,
    notices,
    vectors,
    setReadOnly: (message: string | null) => (readOnly = message),
  };
}
