import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Project } from "../../../src/agent";
import { CapturesPanel } from "../../../src/preview/CapturesPanel";
import { releasePictureUrls } from "../../../src/preview/captures/pictureQueries";

const mocks = vi.hoisted(() => ({
  list: vi.fn(),
  image: vi.fn(),
  cover: vi.fn(),
  remove: vi.fn(),
  setCover: vi.fn(),
  confirm: vi.fn(),
}));
vi.mock("../../../src/agent", () => ({
  api: { captures: mocks },
  capturesKey: (id: string) => ["captures", id],
  coverKey: (id: string) => ["cover", id],
  captureImageKey: (id: string, name: string) => ["capture", id, name],
}));
vi.mock("../../../src/shell/dialogs", () => ({ confirmAction: mocks.confirm }));

const project = { id: "p1", name: "Orbit" } as Project;
let urls = 0;
const revoked: string[] = [];

beforeEach(() => {
  for (const mock of Object.values(mocks)) mock.mockReset();
  urls = 0;
  revoked.length = 0;
  URL.createObjectURL = () => `blob:picture-${(urls += 1)}`;
  URL.revokeObjectURL = (url: string) => void revoked.push(url);
  mocks.image.mockResolvedValue(new Blob(["jpeg"]));
});
afterEach(cleanup);

function renderPanel(client = new QueryClient()) {
  render(
    <QueryClientProvider client={client}>
      <CapturesPanel project={project} />
    </QueryClientProvider>,
  );
  return client;
}

describe("CapturesPanel", () => {
  it("says what is missing: no picture, no captures; the picture is asked once", async () => {
    mocks.cover.mockRejectedValue(new Error("no picture"));
    mocks.list.mockResolvedValue({ captures: [] });
    renderPanel();
    await screen.findByText("Press Capture above the preview to take a picture of what you see there.");
    expect(
      screen.getByText("None yet. It is taken when the agent has checked the app, or choose a capture."),
    ).toBeTruthy();
    expect(screen.getByRole("heading", { name: "Captures" })).toBeTruthy();
    await waitFor(() => expect(mocks.cover).toHaveBeenCalledTimes(1));
  });

  it("lists captures; the viewer reads a 300-byte capture as 1 KB and removes only after OK", async () => {
    mocks.cover.mockResolvedValue(new Blob(["png"]));
    mocks.list.mockResolvedValue({
      captures: [
        { name: "a.jpg", at: "2026-03-04T10:15:30.000Z", bytes: 300 },
        { name: "b.jpg", at: "2026-03-05T10:15:30.000Z", bytes: 4096 },
      ],
    });
    mocks.remove.mockResolvedValue(undefined);
    renderPanel();
    await screen.findByRole("heading", { name: "Captures (2)" });
    const thumbnail = await screen.findByRole("img", { name: "a.jpg" });
    fireEvent.click(thumbnail.closest("button")!);
    const viewer = screen.getByRole("dialog", { name: "A capture" });
    expect(viewer.textContent).toContain(" · 1 KB");
    mocks.confirm.mockResolvedValueOnce(false);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Remove" })));
    expect(mocks.confirm).toHaveBeenCalledWith("Remove this capture?");
    expect(mocks.remove).not.toHaveBeenCalled();
    expect(screen.getByRole("dialog", { name: "A capture" })).toBeTruthy();
    mocks.confirm.mockResolvedValueOnce(true);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Remove" })));
    expect(mocks.remove).toHaveBeenCalledWith("p1", "a.jpg");
    await waitFor(() => expect(screen.queryByRole("dialog", { name: "A capture" })).toBeNull());
    await waitFor(() => expect(mocks.list).toHaveBeenCalledTimes(2));
  });
});

describe("releasePictureUrls", () => {
  it("revokes a picture's object URL when it is replaced or its entry is dropped, and nothing else", async () => {
    const client = new QueryClient();
    releasePictureUrls(client);
    releasePictureUrls(client);
    client.setQueryData(["cover", "p1"], "blob:one");
    client.setQueryData(["cover", "p1"], "blob:two");
    client.setQueryData(["capture", "p1", "a.jpg"], "blob:three");
    client.setQueryData(["captures", "p1"], "blob:not-a-picture");
    expect(revoked).toEqual(["blob:one"]);
    client.removeQueries({ queryKey: ["capture", "p1", "a.jpg"] });
    client.removeQueries({ queryKey: ["captures", "p1"] });
    expect(revoked).toEqual(["blob:one", "blob:three"]);
    client.clear();
    expect(revoked).toEqual(["blob:one", "blob:three", "blob:two"]);
  });
});
