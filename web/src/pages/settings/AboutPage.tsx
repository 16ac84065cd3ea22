// /settings/about: the product, the version that runs, and the open-source libraries the
// interface is built on, read from the web package's own list of dependencies.
import { useEffect, useState } from "react";
import { dependencies } from "../../../../package.json";
import { appVersion } from "../../services/windowControls";

// Each library with the version the package asks for ("^18.3.1" reads 18.3.1).
export const OPEN_SOURCE_LIBRARIES: { name: string; version: string }[] = Object.entries(
  dependencies as Record<string, string>,
)
  .map(([name, range]) => ({ name, version: range.replace(/^[\^~>=<\s]+/, "") }))
  .sort((a, b) => a.name.localeCompare(b.name));

export default function AboutPage() {
  const [version, setVersion] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    void appVersion().then((v) => live && setVersion(v));
    return () => {
      live = false;
    };
  }, []);
  return (
    <section aria-label="About" className="mx-auto flex max-w-2xl flex-col gap-4 p-4">
      <div className="flex items-center gap-4">
        <img src="/logo-mark.svg" alt="VORN POS logo" className="size-16" />
        <div>
          <h2 className="text-xl font-semibold">VORN POS</h2>
          <p className="text-sm text-muted">{version ? `Version ${version}` : "Version unknown"}</p>
        </div>
      </div>
      <section aria-label="Open-source libraries" className="rounded-lg border border-line bg-panel p-3">
        <h3 className="mb-2 font-semibold">Open-source libraries</h3>
        <ul className="grid grid-cols-2 gap-x-6 gap-y-1 text-sm">
          {OPEN_SOURCE_LIBRARIES.map((l) => (
            <li key={l.name} className="flex justify-between gap-2">
              <span className="truncate">{l.name}</span>
              <span className="shrink-0 text-muted tabular-nums">{l.version}</span>
            </li>
          ))}
        </ul>
      </section>
    </section>
  );
}
