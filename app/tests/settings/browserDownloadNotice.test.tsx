import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, expect, it, vi } from "vitest";
import { readComponents, type ComponentsState } from "../../src/agent";

const components = vi.hoisted(() => ({ data: undefined as ComponentsState | undefined }));
vi.mock("../../src/settings/components/useComponents", () => ({ useComponents: () => components }));

const { BrowserDownloadNotice } = await import("../../src/settings/BrowserDownloadNotice");

afterEach(cleanup);

it.each<[string, unknown, "status" | "alert", RegExp]>([
  [
    "a running download is a progress note",
    { status: "downloading", done: 1e6, total: 4e6 },
    "status",
    /neutral/,
  ],
  ["a failed download is a warning", { status: "failed", error: "offline" }, "alert", /amber/],
])("%s", (_case, download, role, tone) => {
  components.data = readComponents({ browser: { download } });
  render(<BrowserDownloadNotice />);
  expect(screen.getByRole(role).className).toMatch(tone);
});
