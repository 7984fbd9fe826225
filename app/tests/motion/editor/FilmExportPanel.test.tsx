import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { api } from "../../../src/agent";
import type { MotionDocument } from "../../../src/motion/document";
import { FilmExportPanel } from "../../../src/motion/editor/FilmExportPanel";
import { encodeFilm } from "../../../src/motion/film/encodeFilm";
import { openExternal } from "../../../src/shell/opener";
import { doc, shot } from "../fixtures";

vi.mock("../../../src/agent", () => ({
  api: {
    films: { save: vi.fn(), spatial: vi.fn(), spatialStatus: vi.fn(), projectedStatus: vi.fn() },
    assets: { raw: vi.fn() },
  },
}));
vi.mock("../../../src/motion/film/encodeFilm", () => ({ encodeFilm: vi.fn() }));
vi.mock("../../../src/shell/opener", () => ({ openExternal: vi.fn(async () => {}) }));

const films = vi.mocked(api.films);
const encode = vi.mocked(encodeFilm);
const film = new Blob([new Uint8Array(2_500_000)], { type: "video/mp4" });

beforeEach(() => {
  vi.stubGlobal(
    "URL",
    class extends URL {
      static createObjectURL = vi.fn(() => "blob:film");
      static revokeObjectURL = vi.fn();
    },
  );
  encode.mockResolvedValue(film);
  films.save.mockResolvedValue({
    path: "public/films/intro/film.film.json",
    videoRevision: "v1",
    delivery: {
      title: "Intro",
      projection: "flat",
      stereo: "mono",
      download: false,
      video: "public/films/intro/intro.mp4",
    },
    events: [],
  });
  films.spatialStatus.mockResolvedValue({ available: false, reason: "Needs a Mac." });
  films.projectedStatus.mockResolvedValue({ available: true });
});

afterEach(() => {
  cleanup();
  vi.clearAllMocks();
});

function mount(document: MotionDocument = doc({ durationFrames: 100 }), withPreview = true) {
  const frame = window.document.createElement("iframe");
  frame.src = "http://127.0.0.1:5173/preview/";
  const prepare = vi.fn(async () => undefined);
  const onBusy = vi.fn();
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  render(
    <QueryClientProvider client={client}>
      <FilmExportPanel
        projectId="p1"
        document={document}
        preview={{ current: withPreview ? frame : null }}
        start={0}
        end={9}
        disabled={false}
        prepare={prepare}
        renderAudio={async () => undefined}
        onEvents={vi.fn()}
        onBusy={onBusy}
        interchange={{
          source: "shots/intro.motion.json",
          dirty: false,
          disabled: false,
          aspectRatio: 16 / 9,
          onExport: vi.fn(),
          onDownload: vi.fn(),
          onBusy,
        }}
      />
    </QueryClientProvider>,
  );
  return { prepare, onBusy };
}

const choose = (name: string, value: string) =>
  fireEvent.change(screen.getByRole("combobox", { name }), { target: { value } });
const exportVideo = () => fireEvent.click(screen.getByRole("button", { name: "Export video" }));

describe("FilmExportPanel", () => {
  it("keeps the chosen size when switching formats and labels both eyes", () => {
    mount();
    choose("Export resolution", "1");
    choose("Film delivery format", "stereo");
    const size = screen.getByRole("combobox", { name: "Export resolution" }) as HTMLSelectElement;
    expect(size.selectedOptions[0].textContent).toBe("3840 × 1080 · both eyes");
    expect(screen.getByRole("spinbutton", { name: "Stereo eye separation" })).toBeTruthy();
  });

  it("exports a stereo film, saves it with its facts and offers it with its player", async () => {
    const { prepare, onBusy } = mount();
    choose("Film delivery format", "stereo");
    exportVideo();
    const link = await screen.findByRole("link", { name: "Download video (2.5 MB)" });
    expect(link.getAttribute("download")).toBe("intro.mp4");
    expect(prepare).toHaveBeenCalled();
    expect(encode.mock.calls[0][0].range).toEqual({
      start: 0,
      end: 9,
      width: 2560,
      height: 720,
      projection: "flat",
      stereo: "left-right",
      baselineMm: 64,
      container: "mp4",
    });
    expect(films.save).toHaveBeenCalledWith(
      "p1",
      film,
      { title: "intro", projection: "flat", stereo: "left-right", baselineMm: 64 },
      expect.any(AbortSignal),
    );
    fireEvent.click(screen.getByRole("button", { name: "Preview film player" }));
    expect(openExternal).toHaveBeenCalledWith("http://127.0.0.1:5173/films/intro/index.html");
    expect(onBusy.mock.calls.map(([busy]) => busy)).toEqual([true, false]);
    // Seconds long on a quiet machine, and several times that on a busy one.
  }, 60_000);

  it.each([
    [
      "a range crossing from a 50° shot into a 35° shot",
      [shot("a", 0, 5, { fov: 50 }), shot("b", 5, 10, { fov: 35 })],
    ],
    ["a first frame without a shot", [shot("b", 2, 10)]],
  ])("refuses an Apple spatial export of %s after saving, before rendering", async (_name, shots) => {
    films.spatialStatus.mockResolvedValue({ available: true });
    const { prepare } = mount(doc({ durationFrames: 100, shots }));
    choose("Film delivery format", "apple");
    await waitFor(() =>
      expect(screen.getByRole("button", { name: "Export video" })).toHaveProperty("disabled", false),
    );
    exportVideo();
    expect((await screen.findByRole("alert")).textContent).toBe(
      "Apple spatial export needs a camera shot with the same field of view throughout the range. Export moving lenses as separate clips.",
    );
    expect(prepare).toHaveBeenCalled();
    expect(encode).not.toHaveBeenCalled();
  });

  it("keeps Export video off while the Apple encoder is unavailable and says why", async () => {
    mount();
    choose("Film delivery format", "apple");
    expect(screen.getByText("Checking this Mac’s spatial encoder…")).toBeTruthy();
    expect(await screen.findByText("Needs a Mac.")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Export video" })).toHaveProperty("disabled", true);
  });

  it("asks the agent for an Apple 360° movie beside the saved film, and keeps the MP4 when that fails", async () => {
    films.spatial.mockRejectedValue(new Error("Encoder busy."));
    mount();
    choose("Film delivery format", "apple360");
    await waitFor(() =>
      expect(screen.getByRole("button", { name: "Export video" })).toHaveProperty("disabled", false),
    );
    exportVideo();
    expect((await screen.findByRole("alert")).textContent).toBe(
      "The browser film is saved. Apple encoding failed: Encoder busy.",
    );
    expect(films.spatial.mock.calls[0][1]).toMatchObject({
      output: "public/films/intro/intro.360.mov",
      profile: "apmp-hevc",
    });
    expect(screen.getByRole("link", { name: /Download video/ })).toBeTruthy();
  });

  it("ends a cancelled export silently and enables the controls again", async () => {
    encode.mockImplementation(
      ({ signal }) =>
        new Promise((_resolve, reject) =>
          signal.addEventListener("abort", () => reject(new DOMException("Export canceled.", "AbortError"))),
        ),
    );
    mount();
    exportVideo();
    fireEvent.click(await screen.findByRole("button", { name: "Cancel export" }));
    expect(await screen.findByRole("button", { name: "Export video" })).toBeTruthy();
    expect(screen.queryByRole("alert")).toBeNull();
    expect(screen.getByRole("combobox", { name: "Film delivery format" })).toHaveProperty("disabled", false);
  });

  it("asks for the preview first", () => {
    mount(undefined, false);
    exportVideo();
    expect(screen.getByRole("alert").textContent).toBe("Open the scene preview first.");
  });
});
