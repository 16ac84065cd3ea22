// /settings/language: English is the app's only language, so there is nothing to store.
import { RadioGroup } from "../../shell/kit/RadioGroup";

export default function LanguagePage() {
  return (
    <section aria-label="Language" className="max-w-md p-4">
      <RadioGroup label="Language" orientation="vertical" value="en" options={[{ value: "en", label: "English" }]} onChange={() => undefined} />
    </section>
  );
}
