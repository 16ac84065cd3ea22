// The lines' message bar: a refusal (read out at once) or a notice, with its action if it has
// one, until dismissed or replaced.
import type { Message } from "./useItemEntry";

export function MessageBar({ message, onDismiss }: { message: Message; onDismiss: () => void }) {
  return (
    <div
      className={`flex items-center gap-2 rounded-md border px-3 py-2 text-sm ${
        message.tone === "error" ? "border-danger text-danger" : "border-line"
      }`}
    >
      <span role={message.tone === "error" ? "alert" : "status"} className="flex-1">
        {message.text}
      </span>
      {message.action && (
        <button type="button" className="btn" onClick={message.action.run}>
          {message.action.label}
        </button>
      )}
      <button type="button" className="btn" onClick={onDismiss}>
        Dismiss
      </button>
    </div>
  );
}
