// @vitest-environment jsdom
import { act, useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import {
  after,
  button,
  click,
  fakeHost,
  field,
  getByRole,
  queryByRole,
  release,
  render,
  renderRoutes,
  type,
  until,
  updaterStandIn,
  type UpdaterStandIn,
} from "../../testing/pageKit";
import { DomainError } from "../data/domainError";
import {
  AMBER_AFTER_MS,
  createUpdater,
  INSTALL_BUSY_MS,
  NEEDED_OFFLINE_TEXT,
  UPDATE_HOLD_TEXT,
  updateHolds,
  type Updater,
  type Visibility,
} from "../services/updater";
import { FormPage } from "./kit/FormPage";
import type { RouteModule } from "./routes/routeTable";
import { beginStartGate, UpdateGate } from "./UpdateGate";
import { UpdaterButtons, UpdaterContext, UpdaterNotice } from "./UpdaterControls";

const SECOND = 1000;

function makeUpdater(stand: UpdaterStandIn = updaterStandIn()) {
  const updater = createUpdater({ service: stand.service, runningVersion: async () => "0.1.12", holds: updateHolds });
  return { stand, updater };
}

// The window as the layout's title bar asks it.
const WINDOW = { "plugin:app|version": "0.1.12", "plugin:window|is_maximized": false };

// The title bar's updater parts on their own (the bar's clock would tick through the days).
function renderBar(updater: Updater) {
  return render(
    <UpdaterContext.Provider value={updater}>
      <UpdaterNotice />
      <UpdaterButtons />
    </UpdaterContext.Provider>,
  );
}

const advance = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));
const noticeText = () => queryByRole("status")?.textContent?.replace(/Dismiss$/, "") ?? null;

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("title bar", () => {
  it("a check finds a release: checking, then the pill and its notice; amber 3 days after it was ready", async () => {
    vi.useFakeTimers();
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    fakeHost();
    const { stand, updater } = makeUpdater();
    stand.check = () => after(SECOND, release("0.2.0"));
    await renderBar(updater);
    expect(queryByRole("button", "Update ready")).toBeNull();
    await click(button("Check for updates"));
    expect(button("Checking for updates").disabled).toBe(true);
    await advance(2 * SECOND);
    const pill = button("Update ready");
    expect(pill.title).toBe("VORN POS 0.2.0 is ready to install.");
    expect(pill.dataset.tone).toBe("green");
    expect(pill.style.background).toBe("rgb(127, 214, 160)");
    expect(pill.style.color).toBe("rgb(11, 16, 56)");
    expect(noticeText()).toBe("VORN POS 0.2.0 is ready to install.");
    await click(button("Dismiss"));
    expect(queryByRole("status")).toBeNull();
    expect(button("Check for updates").disabled).toBe(false);

    // The download finished 2 s after the click, when the advance above ended.
    await advance(AMBER_AFTER_MS - 1);
    expect(button("Update ready").dataset.tone).toBe("green");
    await advance(1);
    expect(button("Update ready").dataset.tone).toBe("amber");
    expect(button("Update ready").style.background).toBe("rgb(242, 196, 107)");
  });

  it("Update now: busy for 10 s while the install runs; a failed install closes the dialog and says so", async () => {
    vi.useFakeTimers();
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    fakeHost();
    const { stand, updater } = makeUpdater();
    stand.check = () => Promise.resolve(release("0.2.0", undefined, 41));
    stand.downloadMs = 0;
    await renderBar(updater);
    const ready = updater.checkNow();
    await advance(0);
    expect(await ready).toBe("ready");

    await click(button("Update ready"));
    await click(button("Update now", getByRole("dialog", "Update ready")));
    await advance(0);
    expect(stand.seen).toMatchObject({ installed: [41], restarts: 1 });
    expect(button("Updating...").disabled).toBe(true);
    await advance(INSTALL_BUSY_MS - 1);
    expect(button("Updating...").disabled).toBe(true);
    await advance(1);
    expect(button("Update now").disabled).toBe(false);
    await click(button("Later"));

    const failing = makeUpdater();
    failing.stand.check = () => Promise.resolve(release("0.2.0", undefined, 42));
    failing.stand.downloadMs = 0;
    failing.stand.installFails = new DomainError("updater.install_failed");
    document.body.innerHTML = "";
    await renderBar(failing.updater);
    const readyToo = failing.updater.checkNow();
    await advance(0);
    expect(await readyToo).toBe("ready");
    await click(button("Update ready"));
    await click(button("Update now", getByRole("dialog", "Update ready")));
    await advance(0);
    expect(queryByRole("dialog", "Update ready")).toBeNull();
    expect(noticeText()).toBe("The update could not finish installing. It will try again on its own.");
    expect(getByRole("status").dataset.tone).toBe("warn");
    expect(failing.stand.seen).toMatchObject({ installed: [], closed: [42], restarts: 0 });
    expect(queryByRole("button", "Update ready")).toBeNull();
  });

  it.each([
    ["nothing newer", () => Promise.resolve(null), null, "VORN POS is up to date.", "ok"],
    [
      "the check fails",
      () => Promise.reject(new DomainError("updater.network")),
      null,
      "Could not check for updates. Check the internet connection and try again.",
      "warn",
    ],
    [
      "the download fails",
      () => Promise.resolve(release("0.2.0")),
      new DomainError("updater.bad_signature"),
      "An update was found, but it could not finish downloading. It will try again on its own.",
      "warn",
    ],
  ])("%s: the notice says so, and no pill", async (_, check, downloadFails, text, tone) => {
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    fakeHost();
    const { stand, updater } = makeUpdater();
    stand.check = check;
    stand.downloadMs = 0;
    stand.downloadFails = downloadFails;
    await renderBar(updater);
    await click(button("Check for updates"));
    await until(() => expect(noticeText()).toBe(text));
    expect(getByRole("status").dataset.tone).toBe(tone);
    expect(queryByRole("button", "Update ready")).toBeNull();
  });

  it("a required update that could not install leaves a lasting warning under each new notice", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    fakeHost();
    const { stand, updater } = makeUpdater();
    stand.check = () => Promise.resolve(release("0.2.0", "0.2.0"));
    stand.downloadMs = 0;
    stand.installFails = new DomainError("updater.install_failed");
    await renderBar(updater);
    await act(async () => void (await updater.requiredAtStart(15 * SECOND)));
    expect(noticeText()).toBe(NEEDED_OFFLINE_TEXT);
    expect(getByRole("status").dataset.tone).toBe("warn");
    expect(queryByRole("button", "Dismiss")).toBeNull();
    stand.check = () => Promise.resolve(null);
    await click(button("Check for updates"));
    await until(() => expect(noticeText()).toBe("VORN POS is up to date."));
    await click(button("Dismiss"));
    expect(noticeText()).toBe(NEEDED_OFFLINE_TEXT);
  });

  it("a build whose updater is off shows neither the pill nor the check button", async () => {
    fakeHost();
    const { stand, updater } = makeUpdater();
    stand.check = () => Promise.reject(new DomainError("updater.off"));
    await renderBar(updater);
    expect(queryByRole("button", "Check for updates")).not.toBeNull();
    await act(async () => void (await updater.requiredAtStart(15 * SECOND)));
    expect(queryByRole("button", "Check for updates")).toBeNull();
    expect(queryByRole("status")).toBeNull();
  });
});

describe("start-up gate", () => {
  it("an endpoint answering after 20 s: the start screen until 15 s, then the shop; the late handle is released", async () => {
    vi.useFakeTimers();
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    fakeHost(WINDOW);
    const { stand, updater } = makeUpdater();
    stand.check = () => after(20 * SECOND, release("0.2.0", "0.2.0", 21));
    const page: Visibility = { visible: () => true, subscribe: () => () => undefined };
    await render(
      <UpdaterContext.Provider value={updater}>
        <UpdateGate visibility={page}>
          <p>The shop</p>
        </UpdateGate>
      </UpdaterContext.Provider>,
    );
    await advance(15 * SECOND - 1);
    expect(getByRole("region", "Starting VORN POS").querySelector('img[alt="VORN POS"]')).not.toBeNull();
    expect(document.body.textContent).not.toContain("The shop");
    await advance(1);
    expect(queryByRole("region", "Starting VORN POS")).toBeNull();
    expect(document.body.textContent).toContain("The shop");
    await advance(5 * SECOND);
    expect(stand.seen).toMatchObject({ closed: [21], downloads: [], installed: [] });
    // The periodic checks began when the gate opened.
    stand.check = () => Promise.resolve(null);
    await advance(30 * SECOND);
    expect(stand.seen.checks).toBe(2);
  });
});

describe("start-up gate begun before the first drawing", () => {
  it("the gate waits for that same check, and a required update it finds is installed once", async () => {
    vi.useFakeTimers();
    fakeHost(WINDOW);
    const { stand, updater } = makeUpdater();
    stand.check = () => after(2 * SECOND, release("0.2.0", "0.2.0", 22));
    beginStartGate(updater);
    await advance(SECOND);
    await render(
      <UpdaterContext.Provider value={updater}>
        <UpdateGate>
          <p>The shop</p>
        </UpdateGate>
      </UpdaterContext.Provider>,
    );
    await advance(SECOND / 2);
    expect(queryByRole("region", "Starting VORN POS")).not.toBeNull();
    expect(document.body.textContent).not.toContain("The shop");
    await advance(5 * SECOND);
    expect(stand.seen).toMatchObject({ checks: 1, installed: [22], restarts: 1 });
  });
});

describe("update holds", () => {
  // A form that saves what is typed: dirty while the name differs from the saved one.
  function EditPage() {
    const [name, setName] = useState("");
    const [saved, setSaved] = useState("");
    return (
      <FormPage title="Edit client" dirty={name !== saved} onSave={async () => setSaved(name)}>
        <input aria-label="Name" value={name} onChange={(e) => setName(e.target.value)} />
      </FormPage>
    );
  }
  const pages: RouteModule = {
    source: "pages/test/routes",
    routes: [{ path: "/edit", page: async () => ({ default: EditPage }) }],
    titles: { "/edit": "Edit client" },
    needs: {},
    prefixNeeds: {},
  };

  it("a dirty form stops the update with its text; saving it lets the update through", async () => {
    fakeHost(WINDOW);
    const { stand, updater } = makeUpdater();
    stand.check = () => Promise.resolve(release("0.2.0", undefined, 31));
    stand.downloadMs = 0;
    expect(await updater.checkNow()).toBe("ready");
    await renderRoutes({ at: "/edit", modules: [pages], toCome: [], updater });
    await until(() => field("Name"));
    const name = field("Name");

    // Dirty: the pill says why instead of offering the update.
    type(name, "Acme");
    await click(button("Update ready"));
    expect(noticeText()).toBe(UPDATE_HOLD_TEXT);
    expect(queryByRole("dialog", "Update ready")).toBeNull();

    // Saved, the dialog opens; the form changed again behind it: "Update now" refuses.
    await click(button("Save"));
    await click(button("Update ready"));
    const dialog = getByRole("dialog", "Update ready");
    expect(dialog.textContent).toContain(
      "VORN POS 0.2.0 is ready. It closes for about a minute and opens again on its own. Your work is kept.",
    );
    type(name, "Acme Ltd");
    await click(button("Update now", dialog));
    await until(() => expect(queryByRole("dialog", "Update ready")).toBeNull());
    expect(noticeText()).toBe(UPDATE_HOLD_TEXT);
    expect(stand.seen.installed).toEqual([]);

    // Saved again: the update goes through and the application restarts into it.
    await click(button("Save"));
    await click(button("Update ready"));
    await click(button("Update now", getByRole("dialog", "Update ready")));
    await until(() => expect(stand.seen.installed).toEqual([31]));
    expect(stand.seen.restarts).toBe(1);
    expect(button("Updating...").disabled).toBe(true);
  });

  it("leaving the form takes its hold away", async () => {
    fakeHost(WINDOW);
    const { router } = await renderRoutes({ at: "/edit", modules: [pages], toCome: [] });
    await until(() => field("Name"));
    type(field("Name"), "Acme");
    expect(updateHolds.first()).toBe(UPDATE_HOLD_TEXT);
    await act(async () => {
      router.history.push("/elsewhere");
    });
    await click(button("Leave"));
    await until(() => expect(updateHolds.first()).toBeNull());
  });
});
