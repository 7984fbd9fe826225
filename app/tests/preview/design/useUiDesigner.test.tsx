import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { api, type CodeSelection, type UiElement } from "../../../src/agent";
import type { DesignerApi } from "../../../src/preview/design/designerStore";
import { UiExportDialog } from "../../../src/preview/design/UiExportDialog";
import { useUiDesigner } from "../../../src/preview/design/useUiDesigner";
import { messageFromFrame } from "../../support/fromPreview";

const buttonUse = "src/App.jsx:5:7-5:40";
const brokenUse = "src/App.jsx:9:7-9:40";
const element = (source: string): UiElement => ({
  source,
  signature: "Button&label=Go",
  code: '<Button label="Go" />',
  kind: "Button",
  props: [],
  movable: true,
  container: false,
});
const buttonCode: CodeSelection = {
  path: "src/App.jsx",
  fromLine: 5,
  toLine: 5,
  text: '<Button label="Go" />',
};

const frameWindow = { postMessage: vi.fn() };
const frame = { current: { contentWindow: frameWindow } as unknown as HTMLIFrameElement };
const fromPreview = (data: Record<string, unknown>) => messageFromFrame(frameWindow, data);
const select = (use: string, signature?: string) =>
  fromPreview({ op: "ui-selection", selected: { use, signature, id: "n1" } });

// Every edit moves the part to the same place; an undo writes the text back.
const agent: DesignerApi = {
  edit: async () => ({
    event: { filePath: "src/App.jsx", code: "after", before: "before" },
    selection: { source: buttonUse, signature: "Button&label=Go" },
  }),
  setTheme: async () => ({ event: { filePath: "lib/theme.js", code: "t1", before: "t0" } }),
  writeFile: async () => {},
};

function Designer({
  onSelectCode,
  onCloseExport,
}: {
  onSelectCode: (c: CodeSelection | null) => void;
  onCloseExport?: () => void;
}) {
  const design = useUiDesigner({
    enabled: true,
    projectId: "p1",
    frame,
    running: false,
    onFragment: () => {},
    onSelectCode,
    agent,
  });
  return (
    <>
      <p>{design.selected ? `selected ${design.selected.source}` : "nothing selected"}</p>
      <button type="button" onClick={() => design.apply({ op: "set", name: "label", value: "Go" })}>
        edit
      </button>
      <button type="button" onClick={design.undoLast}>
        undo
      </button>
      {onCloseExport && (
        <UiExportDialog
          projectId="p1"
          source={buttonUse}
          signature="s"
          target="swiftui"
          onClose={onCloseExport}
        />
      )}
    </>
  );
}

function open(onCloseExport?: () => void) {
  const onSelectCode = vi.fn();
  render(
    <QueryClientProvider client={new QueryClient()}>
      <Designer onSelectCode={onSelectCode} onCloseExport={onCloseExport} />
    </QueryClientProvider>,
  );
  return onSelectCode;
}

beforeEach(() => {
  vi.spyOn(api.ui, "theme").mockResolvedValue({ theme: [] });
  vi.spyOn(api.ui, "export").mockResolvedValue({ files: [], notes: [] });
  vi.spyOn(api.ui, "element").mockImplementation(async (_id, source) => {
    if (source === brokenUse) throw new Error("The element is no longer in the code.");
    return element(source);
  });
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe("useUiDesigner's code selection", () => {
  it.each<[string, (onSelectCode: ReturnType<typeof open>) => Promise<void> | void]>([
    ["Escape", () => void fireEvent.keyDown(document.body, { key: "Escape" })],
    ["a part without a signature", () => select("src/App.jsx:7:1-7:9")],
    ["a part whose element cannot be loaded", () => select(brokenUse, "Button&label=No")],
    [
      "an undo",
      async (onSelectCode) => {
        fireEvent.click(screen.getByRole("button", { name: "edit" }));
        await waitFor(() => expect(onSelectCode).toHaveBeenCalledTimes(1));
        fireEvent.click(screen.getByRole("button", { name: "undo" }));
      },
    ],
  ])("hands over the element's code, and none once %s clears it", async (_name, clear) => {
    const onSelectCode = open();
    expect(onSelectCode).not.toHaveBeenCalled();
    select(buttonUse, "Button&label=Go");
    await waitFor(() => expect(onSelectCode).toHaveBeenLastCalledWith(buttonCode));
    await clear(onSelectCode);
    await waitFor(() => expect(onSelectCode).toHaveBeenLastCalledWith(null));
    expect(onSelectCode.mock.calls.filter(([code]) => code === null)).toHaveLength(1);
  });

  it("Escape in the export dialog closes it and leaves the selection", async () => {
    const onCloseExport = vi.fn();
    const onSelectCode = open(onCloseExport);
    select(buttonUse, "Button&label=Go");
    await waitFor(() => expect(onSelectCode).toHaveBeenLastCalledWith(buttonCode));
    fireEvent.keyDown(document.body, { key: "Escape" });
    expect(onCloseExport).toHaveBeenCalledTimes(1);
    expect(screen.getByText(`selected ${buttonUse}`)).toBeTruthy();
    expect(onSelectCode).toHaveBeenCalledTimes(1);
  });
});
