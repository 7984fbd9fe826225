import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { api, type UsdReadQuery, type UsdWriteRequest } from "../../../src/agent";
import UsdWorkspace from "../../../src/content3d/UsdWorkspace";
import { confirmAction } from "../../../src/shell/dialogs";

vi.mock("../../../src/shell/dialogs", () => ({ confirmAction: vi.fn(async () => true) }));

const HALF = Math.SQRT1_2;
const prims = [
  { path: "/World", type: "Xform" },
  { path: "/World/Box", type: "Mesh" },
  { path: "/World/Box/Part2", type: "" },
];
const properties = [
  { name: "xformOp:orient:quillmoor", kind: "attribute", type: "quatf", value: [0, HALF, 0, HALF] },
  { name: "size", kind: "attribute", type: "double", value: 2, sampleCount: 2 },
  { name: "label", kind: "attribute", type: "string", value: "box" },
  { name: "notes", kind: "attribute", type: "string", value: "n".repeat(3000) },
  { name: "material:binding", kind: "relationship", targets: ["/World/Looks/Red"] },
];
const views: Record<string, unknown[]> = {
  prims,
  properties,
  variants: [{ name: "color", selection: "red", choices: ["red", "blue"] }],
  layers: [{ path: "scene.usda", sublayers: ["base.usda"] }],
  samples: [
    { time: 1, value: 2 },
    { time: 24, value: 3 },
  ],
};
// The runtime chooses its pages; small ones keep the rendered window small.
const pageSize: Record<string, number> = { prims: 2, properties: 32, variants: 32, layers: 32, samples: 16 };

/** The runtime over a small scene whose revision names the file it was read from. */
function fakeRuntime() {
  const reads: UsdReadQuery[] = [];
  vi.spyOn(api.usd, "status").mockResolvedValue({ available: true });
  vi.spyOn(api.usd, "read").mockImplementation(async (_id, path, query = {}) => {
    reads.push(query);
    const revision = `rev:${path}`;
    if (query.view === undefined)
      return {
        revision,
        dependencies: 2,
        result: { upAxis: "Y", framesPerSecond: 24, startTimeCode: 1, endTimeCode: 48 },
      } as never;
    const items = views[query.view];
    const start = Number(query.cursor ?? 0);
    const end = start + pageSize[query.view];
    return {
      revision,
      result: { items: items.slice(start, end) },
      nextCursor: end < items.length ? String(end) : null,
    } as never;
  });
  const write = vi.spyOn(api.usd, "write").mockImplementation(async (_id, request) => ({
    output: request.output,
    outputRevision: `out:${request.output}`,
    bytes: 1_572_864,
    result: {
      warnings: ["Lights are left out"],
      unsupported: [{ prim: "/World/Rig", reason: "skeleton", note: "" }],
    },
  }));
  return { reads, write };
}

function open(initialPath = "models/scene.usda") {
  const onClose = vi.fn();
  const renderPreview = vi.fn((path: string, revision?: string, selection?: { prim: string | null }) => (
    <p>{`Preview of ${path} at ${revision ?? "none"}${selection ? ` selecting ${selection.prim}` : ""}`}</p>
  ));
  render(
    <QueryClientProvider client={new QueryClient()}>
      <UsdWorkspace
        projectId="p1"
        initialPath={initialPath}
        onClose={onClose}
        renderPreview={renderPreview}
      />
    </QueryClientProvider>,
  );
  return { onClose, renderPreview };
}

const click = (name: string | RegExp) => fireEvent.click(screen.getByRole("button", { name }));
const placement = () => within(screen.getByRole("group", { name: "Position, rotation and scale" }));
const lastWrite = (write: ReturnType<typeof fakeRuntime>["write"]) =>
  write.mock.calls.at(-1)?.[1] as UsdWriteRequest;

async function selectBox() {
  click("Edit scene");
  fireEvent.click(await screen.findByRole("button", { name: /^Box/ }));
  await screen.findByText("Advanced properties");
}

beforeAll(() => {
  HTMLDialogElement.prototype.showModal ??= function (this: HTMLDialogElement) {
    this.setAttribute("open", "");
  };
  HTMLDialogElement.prototype.close ??= function (this: HTMLDialogElement) {
    this.removeAttribute("open");
  };
});
beforeEach(() => vi.mocked(confirmAction).mockClear());
afterEach(() => {
  vi.restoreAllMocks();
  cleanup();
});

describe("UsdWorkspace", () => {
  it("shows the preview at the scene's revision and lists objects a page at a time, indented by depth", async () => {
    const { reads } = fakeRuntime();
    open();
    expect(
      await screen.findByText("Preview of models/scene.usda at rev:models/scene.usda selecting null"),
    ).toBeTruthy();
    click("Edit scene");
    const list = await screen.findByRole("region", { name: "Objects" });
    const buttons = within(list).getAllByRole("button", { name: /Box|World/ });
    expect(buttons.map((button) => button.textContent)).toEqual(["World Xform", "Box Mesh"]);
    expect((buttons[0].parentElement as HTMLElement).style.paddingLeft).toBe("16px");
    expect((buttons[1].parentElement as HTMLElement).style.paddingLeft).toBe("24px");
    fireEvent.click(within(list).getByRole("button", { name: "More objects" }));
    const part = await within(list).findByRole("button", { name: "Part2 Object" });
    expect((part.parentElement as HTMLElement).style.paddingLeft).toBe("32px");
    expect(reads.find((q) => q.view === "prims" && q.cursor === "2")).toMatchObject({
      revision: "rev:models/scene.usda",
      limit: 64,
    });
    expect(screen.queryByRole("button", { name: "More objects" })).toBeNull();
  });

  it("shows the stored rotation as degrees and queues only the changed rows, with the time code", async () => {
    const { write } = fakeRuntime();
    open();
    await selectBox();
    expect((screen.getByLabelText("Rotation Y") as HTMLInputElement).value).toBe("90");
    expect((placement().getByRole("button", { name: "Add change" }) as HTMLButtonElement).disabled).toBe(
      true,
    );
    fireEvent.change(screen.getByLabelText("Position X"), { target: { value: "1.5" } });
    fireEvent.change(screen.getByLabelText("Time code"), { target: { value: "12" } });
    fireEvent.click(placement().getByRole("button", { name: "Add change" }));
    expect(await screen.findByText("1 unsaved change")).toBeTruthy();
    expect(screen.getByText("Preview shows the saved scene. Save your change to update it.")).toBeTruthy();
    click("Hide");
    expect(screen.getByText("2 unsaved changes")).toBeTruthy();
    click("Save changes");
    await waitFor(() => expect(write).toHaveBeenCalled());
    expect(lastWrite(write)).toEqual({
      path: "models/scene.usda",
      revision: "rev:models/scene.usda",
      output: "models/scene.edits.usda",
      action: "edit",
      edits: [
        { op: "transform", prim: "/World/Box", translation: [1.5, 0, 0], time: 12 },
        { op: "visibility", prim: "/World/Box", value: "invisible", time: 12 },
      ],
    });
  });

  it("continues on the saved edit layer, whose own edit layer is named after it", async () => {
    const { write } = fakeRuntime();
    open();
    await selectBox();
    fireEvent.change(screen.getByLabelText("Rotation Y"), { target: { value: "90" } });
    fireEvent.change(screen.getByLabelText("Rotation Y"), { target: { value: "45" } });
    fireEvent.click(placement().getByRole("button", { name: "Add change" }));
    click("Save changes");
    expect(await screen.findByText("USD scene · models/scene.edits.usda")).toBeTruthy();
    expect(
      await screen.findByText(/Preview of models\/scene.edits.usda at rev:models\/scene.edits.usda/),
    ).toBeTruthy();
    expect(screen.queryByText(/unsaved change/)).toBeNull();
    const quaternion = (lastWrite(write).edits?.[0] as { quaternion: number[] }).quaternion;
    expect(quaternion.map((v) => Math.round(v * 1e4) / 1e4 + 0)).toEqual([0, 0.3827, 0, 0.9239]);
    // The report of an edit has no "Saved" line.
    expect(screen.getByRole("region", { name: "USD conversion report" }).textContent).not.toContain("Saved");

    await screen.findByText("Advanced properties");
    click("Show");
    expect((screen.getByLabelText("File") as HTMLInputElement).value).toBe("models/scene.edits.edits.usda");
    fireEvent.change(screen.getByLabelText("File"), { target: { value: "models/layer.usdc" } });
    expect((screen.getByRole("button", { name: "Save changes" }) as HTMLButtonElement).disabled).toBe(true);
  });

  // 129 renders of the whole window: slow on a busy machine.
  it("refuses the 129th edit with a message and keeps 128", { timeout: 60_000 }, async () => {
    fakeRuntime();
    open();
    await selectBox();
    // One lookup: role queries over the whole window are slow, the button stays the same.
    const hide = screen.getByRole("button", { name: "Hide" });
    for (let i = 0; i < 129; i++) fireEvent.click(hide);
    expect(screen.getByText("128 unsaved changes")).toBeTruthy();
    expect(screen.getByRole("alert").textContent).toBe("Save your changes before adding more.");
    click("Undo last change");
    expect(screen.getByText("127 unsaved changes")).toBeTruthy();
    click("Hide");
    expect(screen.queryByRole("alert")).toBeNull();
    click("Discard changes");
    expect(screen.queryByText(/unsaved change/)).toBeNull();
  });

  it("edits plain attribute values, shows long ones and relationships read-only, and refuses bad text", async () => {
    fakeRuntime();
    open();
    await selectBox();
    expect(screen.queryByLabelText("Value of notes")).toBeNull();
    expect(screen.getByText("n".repeat(3000))).toBeTruthy();
    expect(screen.getByText(`["/World/Looks/Red"]`)).toBeTruthy();
    expect(screen.getByText("double · 2 samples")).toBeTruthy();

    const rowOf = (name: string) => screen.getByLabelText(`Value of ${name}`).closest("li") as HTMLElement;
    fireEvent.change(screen.getByLabelText("Value of size"), { target: { value: "[1, 2" } });
    fireEvent.click(within(rowOf("size")).getByRole("button", { name: "Add change" }));
    expect(screen.getByText("Enter a valid value, such as 0.5 or [1, 2, 3].")).toBeTruthy();
    expect(screen.queryByText(/unsaved change/)).toBeNull();

    fireEvent.click(within(rowOf("size")).getByRole("button", { name: "Inspect samples" }));
    fireEvent.click(await screen.findByRole("button", { name: "Time 24: 3" }));
    expect((screen.getByLabelText("Value of size") as HTMLInputElement).value).toBe("3");
    expect((screen.getByLabelText("Time code of size") as HTMLInputElement).value).toBe("24");
    fireEvent.click(within(rowOf("size")).getByRole("button", { name: "Add change" }));
    fireEvent.change(screen.getByLabelText("Value of label"), { target: { value: "not JSON" } });
    fireEvent.click(within(rowOf("label")).getByRole("button", { name: "Add change" }));
    fireEvent.click(within(rowOf("size")).getAllByRole("button", { name: "Remove sample" })[0]);
    expect(screen.getByText("3 unsaved changes")).toBeTruthy();
  });

  it("offers the variant sets with the newest queued choice and lists the layers", async () => {
    const { write } = fakeRuntime();
    open();
    await selectBox();
    click("Variations");
    const color = (await screen.findByLabelText("color")) as HTMLSelectElement;
    expect(color.value).toBe("red");
    fireEvent.change(color, { target: { value: "blue" } });
    expect((screen.getByLabelText("color") as HTMLSelectElement).value).toBe("blue");
    click("Layers");
    expect(await screen.findByText("1 referenced layers")).toBeTruthy();
    click("Save changes");
    await waitFor(() => expect(write).toHaveBeenCalled());
    expect(lastWrite(write).edits).toEqual([
      { op: "variant", prim: "/World/Box", set: "color", selection: "blue" },
    ]);
  });

  it("selects the parent and deselects, and a pick in the preview selects like the list", async () => {
    fakeRuntime();
    const { renderPreview } = open();
    await selectBox();
    click("Select parent");
    expect(await screen.findByText("/World")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Select parent" })).toBeNull();
    click("Deselect");
    expect(screen.getByText("Choose an object above to see its position, rotation and scale.")).toBeTruthy();
    const selection = renderPreview.mock.calls.at(-1)?.[2] as unknown as {
      onSelect: (prim: string | null) => void;
    };
    selection.onSelect("/World/Box/Part5");
    expect(await screen.findByText(/selecting \/World\/Box\/Part5/)).toBeTruthy();
  });

  it("saves a selection as an asset and sends the remembered revision to the same output", async () => {
    const { write } = fakeRuntime();
    open();
    await selectBox();
    click("Save as asset…");
    expect(screen.getByRole("heading", { name: "Save selection as an asset" })).toBeTruthy();
    expect((screen.getByLabelText("Save as") as HTMLInputElement).value).toBe("models/Box.asset.glb");
    click("Save asset");
    await waitFor(() => expect(write).toHaveBeenCalledTimes(1));
    expect(lastWrite(write)).toEqual({
      path: "models/scene.usda",
      revision: "rev:models/scene.usda",
      output: "models/Box.asset.glb",
      action: "extract",
      prim: "/World/Box",
      format: "glb",
    });
    const report = await screen.findByRole("region", { name: "USD conversion report" });
    expect([...report.querySelectorAll("li")].map((li) => li.textContent)).toEqual([
      "Saved models/Box.asset.glb (1.50 MB)",
      "Lights are left out",
      "/World/Rig · skeleton",
    ]);
    click("Save asset");
    await waitFor(() => expect(write).toHaveBeenCalledTimes(2));
    expect(lastWrite(write).outputRevision).toBe("out:models/Box.asset.glb");
  });

  it.each([
    ["usdc", false, { action: "convert", format: "usdc", flatten: false }],
    ["usda", true, { action: "convert", format: "usda", flatten: true }],
    ["glb", false, { action: "to_glb" }],
  ])("exports the whole scene as %s (combined: %s)", async (format, combine, expected) => {
    const { write } = fakeRuntime();
    open();
    click("Export…");
    await screen.findByText("Frame rate");
    expect(screen.getByText("24 fps")).toBeTruthy();
    expect(screen.getByText("1–48")).toBeTruthy();
    fireEvent.change(screen.getByLabelText("Format"), { target: { value: format } });
    expect((screen.getByLabelText("Save as") as HTMLInputElement).value).toBe(
      `models/scene.converted.${format}`,
    );
    if (combine) fireEvent.click(screen.getByLabelText("Combine layers into one scene"));
    click("Export scene");
    await waitFor(() => expect(write).toHaveBeenCalled());
    expect(lastWrite(write)).toEqual({
      path: "models/scene.usda",
      revision: "rev:models/scene.usda",
      output: `models/scene.converted.${format}`,
      ...expected,
    });
  });

  it("exports a glTF model from glTF only, and only to a path with the format's extension", async () => {
    const { write } = fakeRuntime();
    const { renderPreview } = open("models/car.glb");
    expect(screen.queryByRole("button", { name: "Edit scene" })).toBeNull();
    click("Export…");
    expect(screen.queryByLabelText("Include")).toBeNull();
    const formats = [...(screen.getByLabelText("Format") as HTMLSelectElement).options].map((o) => o.value);
    expect(formats).toEqual(["usdc", "usda", "usdz"]);
    expect(renderPreview.mock.calls[0]).toEqual(["models/car.glb", undefined, undefined]);
    await screen.findByText("Referenced files");
    fireEvent.change(screen.getByLabelText("Save as"), { target: { value: "models/car.usda" } });
    const exportButton = screen.getByRole("button", { name: "Export scene" }) as HTMLButtonElement;
    expect(exportButton.disabled).toBe(true);
    fireEvent.change(screen.getByLabelText("Save as"), { target: { value: "models/car.USDC" } });
    expect(exportButton.disabled).toBe(false);
    click("Export scene");
    await waitFor(() => expect(write).toHaveBeenCalled());
    expect(lastWrite(write)).toMatchObject({ action: "from_gltf", format: "usdc", flatten: false });
  });

  it("shows a failed write's message and keeps the queue", async () => {
    const { write } = fakeRuntime();
    write.mockRejectedValueOnce(new Error("models/scene.edits.usda already exists. Choose another name."));
    open();
    await selectBox();
    click("Hide");
    click("Save changes");
    expect((await screen.findByRole("alert")).textContent).toBe(
      "models/scene.edits.usda already exists. Choose another name.",
    );
    expect(screen.getByText("1 unsaved change")).toBeTruthy();
  });

  it("keeps the queue, its layer and the export's choices as sent while a write runs", async () => {
    const { write } = fakeRuntime();
    let answer: (value: Awaited<ReturnType<typeof api.usd.write>>) => void = () => {};
    write.mockImplementationOnce(() => new Promise((resolve) => (answer = resolve)));
    open();
    await selectBox();
    click("Hide");
    click("Export…");
    click("Save changes");
    await screen.findByText("Saving scene…");
    const disabled = (element: HTMLElement) => (element as HTMLInputElement).disabled;
    const controls = [
      screen.getByRole("button", { name: "Undo last change" }),
      screen.getByRole("button", { name: "Discard changes" }),
      screen.getByLabelText("File"),
      screen.getByLabelText("Include"),
      screen.getByLabelText("Format"),
      screen.getByLabelText("Save as"),
    ];
    expect(controls.map(disabled)).toEqual([true, true, true, true, true, true]);
    answer({
      output: "models/scene.edits.usda",
      outputRevision: "r2",
      bytes: 10,
      result: { warnings: [], unsupported: [] },
    });
    expect(await screen.findByText("USD scene · models/scene.edits.usda")).toBeTruthy();
    expect(disabled(screen.getByLabelText("Save as"))).toBe(false);
  });

  it("says so when a time code is not a number and queues nothing", async () => {
    fakeRuntime();
    open();
    await selectBox();
    const message = "Enter the time code as a number, or leave it empty for the default pose.";
    fireEvent.change(screen.getByLabelText("Time code"), { target: { value: "12s" } });
    click("Hide");
    fireEvent.change(screen.getByLabelText("Position X"), { target: { value: "1" } });
    fireEvent.click(placement().getByRole("button", { name: "Add change" }));
    expect(placement().getByText(message)).toBeTruthy();
    const row = screen.getByLabelText("Value of size").closest("li") as HTMLElement;
    fireEvent.change(screen.getByLabelText("Time code of size"), { target: { value: "soon" } });
    fireEvent.click(within(row).getByRole("button", { name: "Add change" }));
    expect(within(row).getByText(message)).toBeTruthy();
    expect(screen.queryByText(/unsaved change/)).toBeNull();

    fireEvent.change(screen.getByLabelText("Time code"), { target: { value: " 12 " } });
    fireEvent.click(placement().getByRole("button", { name: "Add change" }));
    expect(placement().queryByText(message)).toBeNull();
    expect(screen.getByText("1 unsaved change")).toBeTruthy();
  });

  it("asks before closing with queued edits, from Close and from Escape", async () => {
    fakeRuntime();
    const { onClose } = open();
    click("Close");
    await waitFor(() => expect(onClose).toHaveBeenCalledTimes(1));
    expect(confirmAction).not.toHaveBeenCalled();
    await selectBox();
    click("Hide");
    vi.mocked(confirmAction).mockResolvedValueOnce(false);
    fireEvent(screen.getByRole("dialog", { hidden: true }), new Event("cancel", { cancelable: true }));
    await waitFor(() =>
      expect(confirmAction).toHaveBeenCalledWith("Close this scene and discard unsaved changes?"),
    );
    expect(onClose).toHaveBeenCalledTimes(1);
    click("Close");
    await waitFor(() => expect(onClose).toHaveBeenCalledTimes(2));
  });

  it("shows why the runtime is unavailable and reads nothing", async () => {
    const { reads } = fakeRuntime();
    vi.mocked(api.usd.status).mockResolvedValue({
      available: false,
      reason: "The USD runtime is not installed.",
    });
    open();
    expect(screen.getByText("Preparing the USD viewer…")).toBeTruthy();
    expect((await screen.findByRole("alert")).textContent).toBe("The USD runtime is not installed.");
    expect(reads).toEqual([]);
  });
});
