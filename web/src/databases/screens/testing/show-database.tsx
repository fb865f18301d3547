// Screens of one database drawn in happy-dom: a workspace over the fixture's documents (its database, and page
// documents opened empty on first use) and the database's provider around the children.
import { act, type ReactNode } from 'react';
import * as Y from 'yjs';
import type { DocManager } from '../../../documents/doc-manager';
import { ORIGIN_LOCAL } from '../../../documents/origins';
import type { LocalWorkspace } from '../../../documents/workspace-registry';
import { nodesMap, settingsMap } from '../../../model/node-record';
import type { TestRoot } from '../../../testing/react-root';
import { WorkspaceValueProvider, type WorkspaceValue } from '../../../workspaces/workspace-provider';
import { readSnapshot } from '../../snapshot';
import { USER, type Fixture } from '../../testing/fixture';
import { DatabaseProvider } from '../database-context';

export const LOCAL_WORKSPACE: LocalWorkspace = { id: 'w1', name: 'Notes', createdAt: 0 };

function documentsOf(fixture: Fixture): Pick<DocManager, 'openPage' | 'openDatabase'> {
  const docs = new Map<string, Y.Doc>([[fixture.dbId, fixture.dbDoc]]);
  const open = async (id: string) => {
    if (!docs.has(id)) docs.set(id, new Y.Doc());
    return { name: id, doc: docs.get(id)!, release() {} };
  };
  return { openPage: open, openDatabase: open };
}

export function showDatabase(mount: TestRoot, fixture: Fixture, children: ReactNode, info: LocalWorkspace = LOCAL_WORKSPACE): WorkspaceValue {
  const value: WorkspaceValue = {
    workspaceId: 'w1',
    info,
    docs: documentsOf(fixture) as DocManager,
    indexDoc: fixture.indexDoc,
    userDoc: new Y.Doc(),
    userId: USER,
    signedOut: false,
    undo: new Y.UndoManager([nodesMap(fixture.indexDoc), settingsMap(fixture.indexDoc)], { trackedOrigins: new Set([ORIGIN_LOCAL]) }),
  };
  mount.render(
    <WorkspaceValueProvider value={value}>
      <DatabaseProvider dbId={fixture.dbId} dbDoc={fixture.dbDoc}>
        {children}
      </DatabaseProvider>
    </WorkspaceValueProvider>,
  );
  return value;
}

/** Lets documents opened on the way load. */
export const settle = () => act(async () => {});

export const snapshotOf = (fixture: Fixture) => readSnapshot(fixture.dbDoc, fixture.indexDoc, fixture.dbId);

/** Types into a controlled field as a person would: React hears the input event. */
export function typeInto(input: HTMLInputElement, text: string): void {
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
  act(() => {
    setter.call(input, text);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

/** A button by its accessible label or its text. */
export const buttonIn = (root: HTMLElement, label: string) =>
  [...root.querySelectorAll<HTMLButtonElement>('button')].find((candidate) => candidate.getAttribute('aria-label') === label || candidate.textContent === label)!;
