import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { setAgentConnection } from "../../../src/agent";
import AssetLibraryDialog from "../../../src/content3d/AssetLibraryDialog";
import { installFakeBridge } from "../../support/fakeBridge";
import { json, stubFetch, type FetchCall } from "../../support/fakeFetch";

const MB = 1_048_576;
const item = (id: string, formats: string[]) => ({
  id,
  title: `Title ${id}`,
  provider: "nvidia",
  formats,
  thumbnail: `https://thumbs.example/${id}.png`,
});
const variant = (path: string, format: string, bytes = MB) => ({ path, format, bytes, importable: true });

const details: Record<string, object> = {
  first: { variants: [variant("a.glb", "glb"), variant("a.usdz", "usd")] },
  large: { variants: [variant("big.glb", "glb", 40_000_000)] },
  medium: { variants: [variant("mid.glb", "glb", 30_000_000)] },
  next: { variants: [variant("n.glb", "glb")] },
};

/** The agent: pages of two items, details from the table, an import that waits for its abort. */
function fakeAgent(importAnswer: (call: FetchCall) => Promise<Response> | Response) {
  return stubFetch((call) => {
    const body = JSON.parse(String(call.init.body ?? "{}"));
    if (call.url.endsWith("/usd/status")) return json({ available: true });
    if (call.url.includes("/projects/")) return importAnswer(call);
    if (body.id !== undefined) {
      return json({
        id: body.id,
        title: `Title ${body.id}`,
        provider: "nvidia",
        bytes: MB,
        files: 3,
        source: "https://huggingface.co/x",
        ...details[body.id],
      });
    }
    const page =
      body.offset === 0
        ? {
            items: [item("first", ["glb", "usd"]), item("large", ["glb"]), item("medium", ["glb"])],
            nextOffset: 24,
          }
        : { items: [item("next", ["glb"])], nextOffset: null };
    return json({ ...page, total: 25 });
  });
}

const waitingImport = ({ init }: FetchCall) =>
  new Promise<Response>((_, reject) => {
    const signal = init.signal!;
    if (signal.aborted) reject(new Error("The download was cancelled."));
    signal.addEventListener("abort", () => reject(new Error("The download was cancelled.")));
  });

function open(props: { onClose?: () => void; onImported?: (path: string) => void } = {}) {
  const client = new QueryClient();
  const handlers = { onClose: vi.fn(), onImported: vi.fn(), ...props };
  render(
    <QueryClientProvider client={client}>
      <AssetLibraryDialog projectId="p1" {...handlers} />
    </QueryClientProvider>,
  );
  return handlers;
}

const results = () => screen.getByRole("region", { name: "Asset results" });
const selected = () => screen.getByRole("region", { name: "Selected asset" });
const pressed = () => within(results()).getAllByRole("button", { pressed: true });

beforeAll(() => {
  installFakeBridge(() => null);
  setAgentConnection({ port: 6100, token: "0123456789abcdef".repeat(4) });
  HTMLDialogElement.prototype.showModal ??= function (this: HTMLDialogElement) {
    this.setAttribute("open", "");
  };
  HTMLDialogElement.prototype.close ??= function (this: HTMLDialogElement) {
    this.removeAttribute("open");
  };
});

afterEach(cleanup);

describe("AssetLibraryDialog", () => {
  it("lists everything at once and chooses the first item and its GLB variant", async () => {
    fakeAgent(() => json({ path: "x" }));
    open();
    expect(await screen.findByText("25 matching assets")).toBeTruthy();
    expect(pressed()[0].textContent).toContain("Title first");
    expect(await within(selected()).findByRole("button", { name: "Import asset" })).toBeTruthy();
    expect(within(selected()).getByRole("combobox").textContent).toContain("GLB · 1.0 MB");
  });

  it("a thumbnail that fails to load gives way to the Preview unavailable tile", async () => {
    fakeAgent(() => json({ path: "x" }));
    open();
    await screen.findByText("25 matching assets");
    const images = results().querySelectorAll("img");
    expect(images).toHaveLength(3);
    fireEvent.error(images[0]);
    expect(within(results()).getAllByText("Preview unavailable")).toHaveLength(1);
    expect(results().querySelectorAll("img")).toHaveLength(2);
  });

  it("with the USD filter the USD variant is chosen and the button reads Import and inspect", async () => {
    fakeAgent(() => json({ path: "x" }));
    open();
    await screen.findByText("25 matching assets");
    fireEvent.change(screen.getByRole("combobox", { name: "Asset format" }), { target: { value: "usd" } });
    const section = await screen.findByRole("region", { name: "Selected asset" });
    expect(await within(section).findByRole("button", { name: "Import and inspect" })).toBeTruthy();
  });

  it("the next page chooses its own first item", async () => {
    fakeAgent(() => json({ path: "x" }));
    open();
    await screen.findByText("25 matching assets");
    fireEvent.click(within(results()).getByRole("button", { name: /Title medium/ }));
    expect(pressed()[0].textContent).toContain("Title medium");
    fireEvent.click(screen.getByRole("button", { name: "Next" }));
    await screen.findByRole("button", { name: /Title next/ });
    expect(pressed()[0].textContent).toContain("Title next");
    expect((screen.getByRole("button", { name: "Next" }) as HTMLButtonElement).disabled).toBe(true);
  });

  it.each([
    ["large", "Preview in 3D (32 MiB limit)", true],
    ["medium", "Preview in 3D", false],
  ])("a %s GLB shows %s, disabled: %s", async (id, label, disabled) => {
    fakeAgent(() => json({ path: "x" }));
    open();
    await screen.findByText("25 matching assets");
    fireEvent.click(within(results()).getByRole("button", { name: new RegExp(`Title ${id}`) }));
    const button = (await within(selected()).findByRole("button", { name: label })) as HTMLButtonElement;
    expect(button.disabled).toBe(disabled);
  });

  it("Escape during an import keeps the dialog open; after Cancel download it closes", async () => {
    fakeAgent(waitingImport);
    const { onClose } = open();
    await screen.findByText("25 matching assets");
    fireEvent.click(await within(selected()).findByRole("button", { name: "Import asset" }));
    await screen.findByRole("button", { name: "Downloading and checking…" });
    const dialog = document.querySelector("dialog")!;
    fireEvent(dialog, new Event("cancel", { cancelable: true }));
    expect((screen.getByRole("button", { name: "Close" }) as HTMLButtonElement).disabled).toBe(true);
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole("button", { name: "Cancel download" }));
    expect(await screen.findByRole("alert")).toBeTruthy();
    fireEvent(dialog, new Event("cancel", { cancelable: true }));
    expect(onClose).toHaveBeenCalledOnce();
  });

  it("a finished import reports where the file landed", async () => {
    const calls = fakeAgent(() => json({ path: "assets/library/a.glb" }));
    const { onImported } = open();
    await screen.findByText("25 matching assets");
    fireEvent.click(await within(selected()).findByRole("button", { name: "Import asset" }));
    await waitFor(() => expect(onImported).toHaveBeenCalledWith("assets/library/a.glb"));
    const sent = calls.find((call) => call.url.endsWith("/projects/p1/asset-library"));
    expect(JSON.parse(String(sent?.init.body))).toEqual({ id: "first", variant: "a.glb" });
  });
});
