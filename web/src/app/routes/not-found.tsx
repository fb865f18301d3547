// The screen of an address that matches no route: inside a workspace it leads back to its pages.
import { Link, useParams } from '@tanstack/react-router';

export const NOT_FOUND_TEXT = "This page doesn't exist, or it was deleted. Check the link and try again.";

export function NotFoundScreen() {
  const { workspaceId } = useParams({ strict: false }) as { workspaceId?: string };
  return (
    <main data-screen="not-found" className="flex h-full flex-col items-center justify-center gap-3 p-6 text-center">
      <h1 className="text-xl font-semibold">Not found</h1>
      <p className="max-w-sm text-sm opacity-70">{NOT_FOUND_TEXT}</p>
      {workspaceId ? (
        <Link to="/w/$workspaceId" params={{ workspaceId }} className="rounded-md border px-3 py-1.5 text-sm">
          Back to all pages
        </Link>
      ) : (
        <Link to="/" className="rounded-md border px-3 py-1.5 text-sm">
          Back to Norvane
        </Link>
      )}
    </main>
  );
}
