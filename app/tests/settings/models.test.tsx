import { cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, test, vi } from "vitest";
import type { AiModel } from "../../src/agent/engines";
import {
  contextSize,
  isNewModel,
  makerOf,
  ModelPicker,
  modelPriceText,
  panelPlace,
  priceNumber,
  priceUnit,
  type ModelPickerProps,
} from "../../src/settings/models";
import { matchingModels, noFilters } from "../../src/settings/models/pickerList";

afterEach(cleanup);

describe("number forms", () => {
  test.each([
    [1250, "1,250"],
    [12.5, "12.5"],
    [3.0, "3"],
    [0.15, "0.15"],
    [99.99, "100"],
    [100, "100"],
    [0.125, "0.13"],
  ])("price %s is written %s", (value, text) => expect(priceNumber(value)).toBe(text));

  test.each([
    [1_048_576, "1M"],
    [2_000_000, "2M"],
    [1_500_000, "1.5M"],
    [2_097_152, "2M"],
    [128_000, "128K"],
    [131_072, "131K"],
    [999_999, "1000K"],
    [512, "512"],
  ])("context %s is written %s", (tokens, text) => expect(contextSize(tokens)).toBe(text));

  test.each([
    ["~anthropic/claude-x", "anthropic"],
    ["openai/gpt-5/mini", "openai"],
    ["gpt-5.5", null],
    ["~~a/b", "~a"],
  ])("the maker of %s is %s", (id, maker) => expect(makerOf(id)).toBe(maker));

  test("a model is new for 21 days after its release, to the second", () => {
    const now = 2_000_000_000;
    const day21 = 21 * 86_400;
    expect(isNewModel({ id: "a", created: now - day21 + 1 }, now)).toBe(true);
    expect(isNewModel({ id: "a", created: now - day21 }, now)).toBe(false);
    expect(isNewModel({ id: "a", created: now - day21 - 1 }, now)).toBe(false);
    expect(isNewModel({ id: "a" }, now)).toBe(false);
  });
});

describe("prices", () => {
  test("the unit follows the provider", () => {
    expect([
      priceUnit("quillmoor"),
      priceUnit("routstr"),
      priceUnit("anthropic"),
      priceUnit("custom"),
    ]).toEqual(["credits", "sats", "usd", "usd"]);
  });

  test.each<[AiModel, "usd" | "credits" | "sats", { text: string; title: string } | null]>([
    [
      { id: "a", inputUsd: 3, outputUsd: 15 },
      "usd",
      { text: "$3 · $15", title: "$3 for a million tokens read, $15 for a million written" },
    ],
    [
      { id: "a", inputCredits: 0.5, outputCredits: 2 },
      "credits",
      {
        text: "0.5 · 2 Credits",
        title: "0.5 Credits for a million tokens read, 2 Credits for a million written",
      },
    ],
    [
      { id: "a", inputSats: 1250, outputSats: 4000 },
      "sats",
      {
        text: "1,250 · 4,000 sats",
        title: "1,250 sats for a million tokens read, 4,000 sats for a million written",
      },
    ],
    [{ id: "a", inputUsd: 0, outputUsd: 0 }, "usd", null],
    [{ id: "a", inputUsd: 3 }, "usd", null],
    [{ id: "a", inputUsd: 3, outputUsd: 15 }, "credits", null],
    [
      { id: "a", inputUsd: 0, outputUsd: 2 },
      "usd",
      { text: "$0 · $2", title: "$0 for a million tokens read, $2 for a million written" },
    ],
  ])("%j in %s", (model, unit, expected) => expect(modelPriceText(model, unit)).toEqual(expected));
});

describe("the panel's place", () => {
  const window900 = { width: 1280, height: 900 };
  test("a button 100 pixels above the bottom of a 900-pixel window opens upwards", () => {
    const place = panelPlace({ left: 300, top: 770, bottom: 800 }, window900);
    expect(place).toEqual({ left: 300, width: 448, bottom: 900 - 770 + 4 });
  });
  test("with room below it opens below, 4 pixels under the button", () => {
    expect(panelPlace({ left: 300, top: 100, bottom: 130 }, window900)).toEqual({
      left: 300,
      width: 448,
      top: 134,
    });
  });
  test("little room below but less above: below", () => {
    expect(panelPlace({ left: 0, top: 200, bottom: 600 }, { width: 1280, height: 900 }).top).toBe(604);
  });
  test("a window narrower than 464 pixels: the panel is the window less 16, 8 pixels in", () => {
    expect(panelPlace({ left: 200, top: 10, bottom: 40 }, { width: 400, height: 900 })).toEqual({
      left: 8,
      width: 384,
      top: 44,
    });
  });
  test("a button near the right edge moves the panel left", () => {
    expect(panelPlace({ left: 1200, top: 10, bottom: 40 }, window900).left).toBe(1280 - 8 - 448);
  });
});

const many = (count: number, extra: Partial<AiModel> = {}): AiModel[] =>
  Array.from({ length: count }, (_, index) => ({
    id: `maker${index % 3}/m${index}`,
    name: `Model ${index}`,
    ...extra,
  }));

function openPicker(props: Partial<ModelPickerProps> & { models: AiModel[] }) {
  const onChange = vi.fn();
  const view = render(<ModelPicker value="" onChange={onChange} {...props} />);
  fireEvent.click(view.container.querySelector("button")!);
  const panel = screen.getByTestId("model-picker-panel");
  const search = within(panel).getByLabelText("Search models");
  const options = () =>
    within(within(panel).getByRole("listbox", { name: "Models" })).queryAllByRole("option");
  const type = (text: string) => fireEvent.change(search, { target: { value: text } });
  const key = (name: string) => fireEvent.keyDown(search, { key: name });
  return { onChange, panel, search, options, type, key, view };
}

describe("ModelPicker rows", () => {
  test("8 models: no filter row; 9 models: the filter row", () => {
    const eight = openPicker({ models: many(8, { contextWindow: 1000 }) });
    expect(within(eight.panel).queryByLabelText("Order")).toBeNull();
    eight.view.unmount();
    const nine = openPicker({ models: many(9, { contextWindow: 1000 }) });
    expect(within(nine.panel).getByLabelText("Order")).toBeTruthy();
    expect(within(nine.panel).getByLabelText("Maker")).toBeTruthy();
    expect(within(nine.panel).queryByRole("button", { name: "Reasoning" })).toBeNull();
  });

  test("300 matches: 120 rows and the footer names 120 of 300", () => {
    const { options, panel, search } = openPicker({ models: many(300, { inputUsd: 1, outputUsd: 2 }) });
    expect(options()).toHaveLength(120);
    expect(search.getAttribute("placeholder")).toBe("Search 300 models");
    expect(panel.textContent).toContain(
      "Showing 120 of 300: type to narrow. Prices are for a million tokens, read · written, as the provider lists them.",
    );
  });

  test("every search word must occur in the id or the name", () => {
    const { options, type } = openPicker({ models: many(30) });
    type("MAKER1  Model 2");
    expect(options().map((option) => option.textContent?.match(/^Model \d+/)?.[0])).toEqual([
      "Model 22",
      "Model 25",
      "Model 28",
    ]);
    type("nothing-like-this");
    expect(options()).toHaveLength(0);
    expect(screen.getByText("No model matches. Clear the search or a filter.")).toBeTruthy();
  });

  test("a fallback row leaves while a word is typed and comes back at the top", () => {
    const { options, type, onChange } = openPicker({
      models: many(3),
      fallback: "Default (as set in Claude Code)",
    });
    expect(options()[0].textContent).toContain("Default (as set in Claude Code)");
    expect(options()[0].textContent).toContain("✓");
    type("m1");
    expect(options().some((option) => option.textContent?.includes("Default"))).toBe(false);
    type("");
    fireEvent.click(options()[0]);
    expect(onChange).toHaveBeenCalledWith("");
  });

  test("the typed row: offered for a new id, not for an offered one; it gives the trimmed text", () => {
    const { options, type, key, onChange } = openPicker({ models: many(3), typed: true });
    type("maker0/m0");
    expect(options().some((option) => option.textContent?.startsWith("Use "))).toBe(false);
    type("  my-model ");
    expect(options()[0].textContent).toBe("Use my-model as typed");
    key("Enter");
    expect(onChange).toHaveBeenCalledExactlyOnceWith("my-model");
  });

  test("keys move the highlight, clamped at both ends; Enter chooses", () => {
    const { options, key, onChange } = openPicker({ models: many(3) });
    const highlighted = () =>
      options().findIndex((option) => option.getAttribute("aria-selected") === "true");
    key("ArrowUp");
    expect(highlighted()).toBe(0);
    key("ArrowDown");
    key("ArrowDown");
    key("ArrowDown");
    key("ArrowDown");
    expect(highlighted()).toBe(2);
    key("ArrowUp");
    key("Enter");
    expect(onChange).toHaveBeenCalledExactlyOnceWith("maker1/m1");
    expect(screen.queryByTestId("model-picker-panel")).toBeNull();
  });

  test("the pointer over any part of a row highlights that row; a click there chooses it", () => {
    const models = many(3, { note: "fast", inputUsd: 1, outputUsd: 2, reasoning: true });
    // The fallback row is first; each case points at a piece inside a model row.
    const cases: [string, number, string][] = [
      ["Model 1", 2, "maker1/m1"],
      ["maker2/m2 · fast", 3, "maker2/m2"],
      ["$1 · $2", 1, "maker0/m0"],
    ];
    for (const [text, row, id] of cases) {
      const { options, onChange, view } = openPicker({ models, fallback: "Default" });
      const inside = within(options()[row]).getByText(text);
      fireEvent.mouseOver(inside);
      expect(options().map((option) => option.getAttribute("aria-selected") === "true")).toEqual(
        [0, 1, 2, 3].map((index) => index === row),
      );
      fireEvent.click(inside);
      expect(onChange).toHaveBeenCalledExactlyOnceWith(id);
      view.unmount();
    }
    // The list's own space between rows chooses nothing.
    const { panel, onChange } = openPicker({ models, fallback: "Default" });
    fireEvent.click(within(panel).getByRole("listbox"));
    expect(onChange).not.toHaveBeenCalled();
  });

  test("Cheapest sorts by the read price; only models without one go last", () => {
    const models: AiModel[] = [
      { id: "none" },
      { id: "dear", inputUsd: 3, outputUsd: 15 },
      { id: "free", inputUsd: 0, outputUsd: 0 },
      { id: "readonly", inputUsd: 1 },
      { id: "credits", inputCredits: 0.5, outputCredits: 1 },
    ];
    const cheapest = { ...noFilters, order: "cheapest" as const };
    expect(matchingModels(models, cheapest, "usd").map((model) => model.id)).toEqual([
      "free",
      "readonly",
      "dear",
      "none",
      "credits",
    ]);
  });

  test("orders keep the given order among equals; models without a price sort last", () => {
    const models: AiModel[] = [
      { id: "a", inputUsd: 2, outputUsd: 1 },
      { id: "b" },
      { id: "c", inputUsd: 1, outputUsd: 1 },
      { id: "d", inputUsd: 2, outputUsd: 1 },
      ...many(6),
    ];
    const { options, panel } = openPicker({ models });
    fireEvent.change(within(panel).getByLabelText("Order"), { target: { value: "cheapest" } });
    const ids = options().map((option) => option.textContent?.match(/^(\w+)/)?.[1]);
    expect(ids.slice(0, 3)).toEqual(["c", "a", "d"]);
  });

  test("a row shows name, badges, id and note, price and abilities", () => {
    const created = Math.floor(Date.now() / 1000) - 86_400;
    const { options } = openPicker({
      value: "x/one",
      models: [
        {
          id: "x/one",
          name: "One",
          note: "fast",
          featured: true,
          created,
          contextWindow: 131_072,
          reasoning: true,
          vision: true,
          inputUsd: 3,
          outputUsd: 15,
        },
      ],
    });
    const row = options()[0];
    expect(row.textContent).toBe(
      "OneOur pickNewx/one · fast$3 · $1531K context · reasons · pictures✓".replace("31K", "131K"),
    );
    expect(within(row).getByText("$3 · $15").getAttribute("title")).toBe(
      "$3 for a million tokens read, $15 for a million written",
    );
  });

  test("the button names the chosen model, an unknown value, the fallback or asks", () => {
    const cases: [Partial<ModelPickerProps>, string][] = [
      [{ value: "a", models: [{ id: "a", name: "Alpha" }] }, "Alpha"],
      [{ value: "zzz", models: [{ id: "a" }] }, "zzz"],
      [{ value: "", models: [{ id: "a" }], fallback: "Default" }, "Default"],
      [{ value: "", models: [{ id: "a" }] }, "Choose a model"],
    ];
    for (const [props, text] of cases) {
      const view = render(<ModelPicker value="" models={[]} onChange={() => {}} {...props} />);
      expect(view.container.querySelector("button")!.textContent).toBe(text);
      view.unmount();
    }
  });

  test("a click outside, a scroll that moves the button and a resize close the panel", () => {
    const moveButton = () => {
      const button = screen.getByRole("button", { expanded: true });
      button.getBoundingClientRect = () => new DOMRect(0, -40, 100, 20);
    };
    for (const close of [
      () => fireEvent.pointerDown(document.body),
      () => {
        moveButton();
        fireEvent.scroll(window);
      },
      () => fireEvent(window, new Event("resize")),
    ]) {
      const { view } = openPicker({ models: many(2) });
      close();
      expect(screen.queryByTestId("model-picker-panel")).toBeNull();
      view.unmount();
    }
  });

  test("a scroll that leaves the button where it was keeps the panel open", () => {
    // Focusing the search field sends one, as may a scroll that was still running at the click.
    const { view } = openPicker({ models: many(2) });
    fireEvent.scroll(window);
    expect(screen.getByTestId("model-picker-panel")).toBeTruthy();
    view.unmount();
  });
});
