// Each screen that draws the frame's pieces gets them as it loads: nothing is lent before, and the
// screen never draws the placeholder once its loader resolved.
import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { installFakeBridge, removeBridge } from "../support/fakeBridge";

afterEach(() => {
  cleanup();
  removeBridge();
});

describe("the frame's lent pieces", () => {
  it("reach the settings only with the settings screen's load", { timeout: 60_000 }, async () => {
    installFakeBridge(() => null);
    const { PublishedAppsSection } = await import("../../src/settings/screen/lentSections");
    const draw = () =>
      render(
        <QueryClientProvider client={new QueryClient()}>
          <PublishedAppsSection />
        </QueryClientProvider>,
      );
    draw();
    expect(screen.getByText("Published apps is not available yet.")).toBeTruthy();
    cleanup();

    const { loadSettingsScreen } = await import("../../src/frame/lendPieces");
    await loadSettingsScreen();
    draw();
    expect(screen.queryByText("Published apps is not available yet.")).toBeNull();
  });
});
