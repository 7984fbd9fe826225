// @vitest-environment node
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";
import { pageGateMarkup } from "../../src/frame/launch/pageGateMarkup";
import { classesIn, firstScreenStyle } from "../../src/frame/launch/pageGateStyle";

const entry = fileURLToPath(new URL("../../src/index.css", import.meta.url));
const escaped = (name: string) => name.replace(/[^\w-]/g, (character) => `\\${character}`);

describe("the first screen's own rules", () => {
  it("reads every class of the markup once, entities decoded", () => {
    expect(classesIn('<div class="a  b"><p class="b c-[x&amp;y]"></p><i data-class="no"></i></div>')).toEqual(
      ["a", "b", "c-[x&y]"],
    );
  });

  it("styles every class the gate and the page's body use", async () => {
    const page = `<html class="dark"><body class="bg-neutral-950 text-neutral-100 antialiased">${pageGateMarkup().gate}</body></html>`;
    const css = await firstScreenStyle(entry, page);
    const classes = classesIn(page).filter((name) => name !== "dark");
    expect(classes).toEqual(expect.arrayContaining(["fixed", "z-[900]", "bg-white/10", "text-4xl"]));
    for (const name of classes) expect(css, name).toContain(`.${escaped(name)}{`);
    // The theme values the rules read, and the base rules the gate's text and logo stand on.
    expect(css).toMatch(/--color-neutral-100:/);
    expect(css).toMatch(/font-family:var\(--default-font-family/);
    // Only what the markup uses: far smaller than the full stylesheet.
    expect(css).not.toContain(".grid{");
    expect(css.length).toBeLessThan(12_000);
  });
});
