import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import {
  TimelineExportPanel,
  type TimelineExportPanelProps,
} from "../../../src/motion/editor/TimelineExportPanel";

afterEach(cleanup);

function mount(overrides: Partial<TimelineExportPanelProps> = {}) {
  const props: TimelineExportPanelProps = {
    source: "shots/intro.motion.json",
    dirty: false,
    disabled: false,
    aspectRatio: 16 / 9,
    onExport: vi.fn(async (request: Record<string, unknown>) => ({
      output: request.output,
      outputRevision: `rev-${String(request.output)}`,
      bytes: 2048,
      files: [{ path: "intro.usda" }, { path: "intro.motion.usda" }, { path: "intro.cameras.usda" }],
      warnings: ["No character rigs.", "No materials."],
      events: [],
    })),
    onDownload: vi.fn(async () => {}),
    onBusy: vi.fn(),
    ...overrides,
  };
  const view = render(<TimelineExportPanel {...props} />);
  return {
    props,
    rerender: (more: Partial<TimelineExportPanelProps>) =>
      view.rerender(<TimelineExportPanel {...props} {...more} />),
  };
}

const nameField = () => screen.getByRole("textbox", { name: "Timeline export file" }) as HTMLInputElement;
const exportButton = () => screen.getByRole("button", { name: /export timeline/i });

describe("TimelineExportPanel", () => {
  it("proposes a name from the take and follows the format, with the folder hint for OTIO", () => {
    mount();
    expect(nameField().value).toBe("intro.usda");
    fireEvent.change(screen.getByRole("combobox", { name: "Timeline export format" }), {
      target: { value: "otio" },
    });
    expect(nameField().value).toBe("intro.otio");
    fireEvent.change(nameField(), { target: { value: "exports/intro.otio" } });
    expect(screen.getByText("Use a filename ending in .otio, without a folder.")).toBeTruthy();
    expect(exportButton()).toHaveProperty("disabled", true);
  });

  it("sends the trimmed name, then the first answer's revision for the same file, and lists what was written", async () => {
    const { props } = mount({ aspectRatio: 2 });
    fireEvent.change(nameField(), { target: { value: "intro.usda  " } });
    fireEvent.click(exportButton());
    expect(await screen.findByText("Saved intro.usda · 2.0 KB")).toBeTruthy();
    expect(screen.getAllByRole("button", { name: "Download" })).toHaveLength(3);
    expect(screen.getByText("Export notes (2)")).toBeTruthy();
    fireEvent.click(exportButton());
    await waitFor(() => expect(props.onExport).toHaveBeenCalledTimes(2));
    expect(vi.mocked(props.onExport).mock.calls.map(([request]) => request)).toEqual([
      { output: "intro.usda", format: "usda", layout: "single", aspectRatio: 2 },
      {
        output: "intro.usda",
        format: "usda",
        layout: "single",
        aspectRatio: 2,
        outputRevision: "rev-intro.usda",
      },
    ]);
    expect(vi.mocked(props.onBusy).mock.calls.map(([busy]) => busy)).toEqual([true, false, true, false]);
  });

  it.each([
    [
      "an export",
      (props: TimelineExportPanelProps) =>
        vi.mocked(props.onExport).mockRejectedValueOnce(new Error("The take changed.")),
    ],
    [
      "a download",
      (props: TimelineExportPanelProps) =>
        vi.mocked(props.onDownload).mockRejectedValueOnce(new Error("The take changed.")),
    ],
  ])("shows a failed %s with the note that the take is safe", async (name, fail) => {
    const { props } = mount();
    if (name === "a download") {
      fireEvent.click(exportButton());
      await screen.findByText(/^Saved/);
    }
    fail(props);
    fireEvent.click(
      name === "a download" ? screen.getAllByRole("button", { name: "Download" })[0] : exportButton(),
    );
    expect((await screen.findByRole("alert")).textContent).toBe(
      "The take changed. Your take is still available. Choose a new export filename if the existing file was edited elsewhere.",
    );
  });

  it("labels the button by the take's state", () => {
    const { rerender } = mount({ dirty: true });
    expect(exportButton().textContent).toBe("Save and export timeline");
    rerender({ dirty: false });
    expect(exportButton().textContent).toBe("Export timeline");
  });
});
