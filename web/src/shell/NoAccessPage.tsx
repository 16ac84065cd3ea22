import { ShieldOff } from "lucide-react";
import catalogue from "../strings/catalogue.json";

export const NO_ACCESS_TEXT: string = catalogue.ui.staff.noAccess;

export function NoAccessPage() {
  return (
    <section className="flex flex-col items-center gap-3 p-10 text-center">
      <ShieldOff aria-hidden className="size-10 text-muted" />
      <p>{NO_ACCESS_TEXT}</p>
    </section>
  );
}
