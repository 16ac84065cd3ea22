// The two tabs of the expense pages: the expense list and its partners.
import { useNavigate } from "@tanstack/react-router";

const TABS = [
  { id: "list", label: "List", to: "/expenses" },
  { id: "partners", label: "Partners", to: "/expenses/partners" },
] as const;

export function ExpenseTabs({ current }: { current: "list" | "partners" }) {
  const navigate = useNavigate();
  return (
    <div role="tablist" aria-label="Expenses" className="flex gap-1 border-b border-line px-2">
      {TABS.map((t) => (
        <button
          key={t.id}
          type="button"
          role="tab"
          aria-selected={current === t.id}
          className={`px-3 py-1.5 ${current === t.id ? "border-b-2 border-accent font-semibold" : ""}`}
          onClick={() => current !== t.id && void navigate({ to: t.to })}
        >
          {t.label}
        </button>
      ))}
    </div>
  );
}
