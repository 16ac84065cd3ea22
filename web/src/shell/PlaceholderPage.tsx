// The page of a menu entry whose area is not built yet: only the entry's icon and label.
import type { LucideIcon } from "lucide-react";

export function PlaceholderPage({ label, icon: Icon }: { label: string; icon: LucideIcon }) {
  return (
    <section aria-label={label} className="flex h-full flex-col items-center justify-center gap-3 p-10 text-muted">
      <Icon aria-hidden className="size-12" strokeWidth={1.5} />
      <p className="text-lg font-medium">{label}</p>
    </section>
  );
}
