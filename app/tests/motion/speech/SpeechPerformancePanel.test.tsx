import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import {
  SpeechPerformancePanel,
  type SpeechPerformancePanelProps,
} from "../../../src/motion/editor/SpeechPerformancePanel";
import { doc, key, track } from "../fixtures";
import hello from "./fixtures/hello.json";

afterEach(cleanup);

const morphs = ["viseme_A", "viseme_B", "viseme_C", "viseme_D", "viseme_X", "browUp", "blink"];
const take = doc({ durationFrames: 300, tracks: [track("t", "position", [key(0, [0, 0, 0])], "face")] });

function mount(over: Partial<SpeechPerformancePanelProps> = {}) {
  const props: SpeechPerformancePanelProps = {
    document: take,
    target: "face",
    name: "Ada",
    morphs,
    frame: 12,
    locked: false,
    onApply: vi.fn(),
    ...over,
  };
  const view = render(<SpeechPerformancePanel {...props} />);
  return {
    props,
    rerender: (next: Partial<SpeechPerformancePanelProps>) =>
      view.rerender(<SpeechPerformancePanel {...props} {...next} />),
  };
}

/** A file whose text arrives when the test says so. */
function slowFile(content: unknown, size?: number) {
  let release: () => void = () => {};
  const text = JSON.stringify(content);
  const file = new File([text], "cues.json", { type: "application/json" });
  if (size !== undefined) Object.defineProperty(file, "size", { value: size });
  const arrived = new Promise<string>((resolve) => (release = () => resolve(text)));
  Object.defineProperty(file, "text", { value: () => arrived });
  return { file, release: () => act(async () => release()) };
}

const choose = (file: File) =>
  fireEvent.change(screen.getByLabelText("Mouth-cue file"), { target: { files: [file] } });
const button = (name: string) => screen.getByRole("button", { name }) as HTMLButtonElement;

async function load(content: unknown = hello) {
  const chosen = slowFile(content);
  choose(chosen.file);
  await chosen.release();
}

describe("SpeechPerformancePanel", () => {
  it("maps viseme_ controls, checks, and adds the baked keys as one document", async () => {
    const { props } = mount();
    await load();
    expect(screen.getByText("4 cues · 0.90 seconds · 3 spoken shapes")).toBeTruthy();
    expect((screen.getByRole("combobox", { name: "D mouth control" }) as HTMLSelectElement).value).toBe(
      "viseme_D",
    );
    expect((screen.getByRole("spinbutton", { name: "Speech start frame" }) as HTMLInputElement).value).toBe(
      "12",
    );
    expect(button("Add speech keys").disabled).toBe(true);
    fireEvent.click(button("Check speech keys"));
    expect(screen.getByRole("status").textContent).toMatch(
      /^3 channels · \d+ keys\. Undo restores this edit\.$/,
    );
    fireEvent.click(button("Add speech keys"));
    const applied = vi.mocked(props.onApply).mock.calls[0][0];
    expect(applied.tracks.map((item) => item.property)).toEqual([
      "position",
      "morph:viseme_A",
      "morph:viseme_B",
      "morph:viseme_D",
    ]);
    expect(applied.tracks[1].keys[0]).toEqual({ frame: 11, value: 0, interpolation: "linear" });
  });

  it("shows only the second file's cues when it overtakes the first", async () => {
    mount();
    const first = slowFile(hello);
    const second = slowFile([{ start: 0, end: 0.5, value: "C" }]);
    choose(first.file);
    expect(screen.getByRole("status").textContent).toBe("Reading mouth cues…");
    choose(second.file);
    await second.release();
    await first.release();
    expect(screen.getByText("1 cues · 0.50 seconds · 1 spoken shapes")).toBeTruthy();
    expect(screen.queryByRole("combobox", { name: "A mouth control" })).toBeNull();
  });

  it.each([
    [
      "a file over 1 MB",
      () => choose(slowFile(hello, 1000001).file),
      "Choose a mouth-cue JSON file smaller than 1 MB.",
    ],
    [
      "a check without cues",
      () => fireEvent.click(button("Check speech keys")),
      "Choose a timed mouth-cue file first.",
    ],
  ])("refuses %s", (_, act, message) => {
    mount();
    act();
    expect(screen.getByRole("alert").textContent).toBe(message);
  });

  it("asks for a real control for each spoken shape, and stales the check when the mapping changes", async () => {
    mount();
    await load();
    fireEvent.change(screen.getByRole("combobox", { name: "B mouth control" }), { target: { value: "" } });
    fireEvent.click(button("Check speech keys"));
    expect(screen.getByRole("alert").textContent).toBe(
      "Choose the character’s actual mouth control for B · teeth / consonants.",
    );
    fireEvent.change(screen.getByRole("combobox", { name: "B mouth control" }), {
      target: { value: "browUp" },
    });
    fireEvent.click(button("Check speech keys"));
    expect(button("Add speech keys").disabled).toBe(false);
    fireEvent.change(screen.getByRole("spinbutton", { name: "B mouth amount" }), {
      target: { value: "0.5" },
    });
    expect(button("Add speech keys").disabled).toBe(true);
  });

  it("refuses to overwrite a mapped channel unless replace is on", async () => {
    const mapped = doc({
      ...take,
      tracks: [...take.tracks, track("mine", "morph:viseme_A", [key(40, 1)], "face")],
    });
    const { props } = mount({ document: mapped });
    await load();
    fireEvent.click(button("Check speech keys"));
    expect(screen.getByRole("alert").textContent).toBe(
      "Invalid character performance: 1 existing channels would be changed; keep manual work or choose replace explicitly",
    );
    fireEvent.click(screen.getByRole("checkbox", { name: /Replace entire mapped mouth channels/ }));
    fireEvent.click(button("Check speech keys"));
    expect(screen.getByRole("status").textContent).toContain(
      " · replaces 1 channels. Undo restores this edit.",
    );
    fireEvent.click(button("Add speech keys"));
    expect(vi.mocked(props.onApply).mock.calls[0][0].tracks.at(-3)?.id).toBe("mine");
  });
});
