// Test-only page: every module under ./modules is exposed as window.harness[<file name>], so browser tests can drive
// the real code (workers, OPFS, locks) with page.evaluate. Built separately; never part of the application builds.
const modules = import.meta.glob('./modules/*.ts', { eager: true });

const harness: Record<string, unknown> = {};
for (const [path, module] of Object.entries(modules)) {
  const name = path.replace(/^\.\/modules\//, '').replace(/\.ts$/, '');
  harness[name] = module;
}
(window as unknown as { harness: Record<string, unknown> }).harness = harness;
document.body.dataset.ready = '1';
