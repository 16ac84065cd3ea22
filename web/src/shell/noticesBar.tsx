// The notices bar under the page header: one row per notice, with its action and a way to
// dismiss it. Nothing at all while there is no notice.
import { CircleX, Info, TriangleAlert, X } from "lucide-react";
import { useSyncExternalStore } from "react";
import { clearNotice, currentNotices, subscribeNotices, type NoticeTone } from "./notices";

const ICONS: Record<NoticeTone, typeof Info> = { info: Info, warn: TriangleAlert, danger: CircleX };

export function NoticesBar() {
  const notices = useSyncExternalStore(subscribeNotices, currentNotices);
  if (notices.length === 0) return null;
  return (
    <section aria-label="Notices" className="notices flex flex-col border-b border-line">
      {notices.map((n) => {
        const Icon = ICONS[n.tone];
        return (
          <div
            key={n.id}
            role={n.tone === "danger" ? "alert" : "status"}
            data-notice={n.id}
            className={`notice notice-${n.tone} flex items-start gap-2 px-3 py-2 text-sm`}
          >
            <Icon className="mt-0.5 size-4 shrink-0" aria-hidden />
            <p className="flex-1 whitespace-normal">{n.text}</p>
            {n.action && (
              <button type="button" className="btn btn-sm" onClick={() => void n.action!.run()}>
                {n.action.label}
              </button>
            )}
            <button type="button" className="icon-btn" aria-label="Dismiss" title="Dismiss" onClick={() => clearNotice(n.id)}>
              <X className="size-4" aria-hidden />
            </button>
          </div>
        );
      })}
    </section>
  );
}
