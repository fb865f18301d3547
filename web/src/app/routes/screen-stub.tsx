// Workspace screens whose own content is built elsewhere render inside the shell under their title meanwhile.
import { TopBar } from '../shell/top-bar';

export function ScreenStub({ screen, title }: { screen: string; title: string }) {
  return (
    <div data-screen={screen} className="flex h-full flex-col">
      <TopBar title={title} />
      <div className="flex flex-1 items-center justify-center text-sm opacity-60">{title}</div>
    </div>
  );
}

export const stub = (screen: string, title: string) => () => <ScreenStub screen={screen} title={title} />;
