import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { setAgentConnection } from "../../../src/agent";
import { UiExportDialog } from "../../../src/preview/design/UiExportDialog";
import { installFakeBridge } from "../../support/fakeBridge";
import { json, stubFetch } from "../../support/fakeFetch";

beforeAll(() => {
  installFakeBridge(() => null);
  setAgentConnection({ port: 6100, token: "0123456789abcdef".repeat(4) });
});
afterEach(cleanup);

const answers: Record<string, unknown> = {
  swiftui: {
    files: ["A.swift", "B.swift", "C.swift"].map((name) => ({ name, code: `// ${name}` })),
    notes: ["n"],
  },
  unity: { files: [{ name: "Only.uxml", code: "<ui:UXML />" }], notes: [] },
};

function open(onClose = vi.fn()) {
  stubFetch(({ url }) => {
    const target = new URL(url).searchParams.get("target") ?? "";
    return Object.hasOwn(answers, target)
      ? json(answers[target])
      : json({ error: "no such target" }, { status: 400 });
  });
  render(
    <QueryClientProvider client={new QueryClient()}>
      <UiExportDialog
        projectId="p1"
        source="App.jsx:1:1-2:1"
        signature="Panel&a=b+c"
        target="swiftui"
        onClose={onClose}
      />
    </QueryClientProvider>,
  );
  return onClose;
}

describe("UiExportDialog", () => {
  it("starts on the first file; another target that answers one file shows that file", async () => {
    open();
    await screen.findByText("// A.swift");
    fireEvent.click(screen.getByRole("button", { name: "C.swift" }));
    expect(screen.getByText("// C.swift")).toBeTruthy();
    fireEvent.click(screen.getByRole("tab", { name: /Unity UI Toolkit/ }));
    expect(await screen.findByText("<ui:UXML />")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Only.uxml" }).getAttribute("aria-pressed")).toBe("true");
  });

  it("shows a failed export as an alert, and Escape closes", async () => {
    const onClose = open();
    fireEvent.click(screen.getByRole("tab", { name: /Display glasses/ }));
    expect((await screen.findByRole("alert")).textContent).not.toBe("");
    fireEvent.keyDown(window, { key: "Escape" });
    expect(onClose).toHaveBeenCalled();
  });
});
