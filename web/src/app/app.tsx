export function App() {
  return (
    <main className="flex h-full items-center justify-center" data-screen="first">
      <h1 className="text-xl font-semibold">Norvane</h1>
    </main>
  );
}
