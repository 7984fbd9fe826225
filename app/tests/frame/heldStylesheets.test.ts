import { afterEach, describe, expect, it } from "vitest";
import { applyHeldStylesheets, heldStylesheetAttribute } from "../../src/frame/launch/pageGate";

function heldLink(loaded: boolean): HTMLLinkElement {
  const link = document.createElement("link");
  link.rel = "stylesheet";
  link.media = "print";
  link.setAttribute(heldStylesheetAttribute, "");
  if (loaded) Object.defineProperty(link, "sheet", { value: {} });
  document.head.append(link);
  return link;
}

afterEach(() => document.head.replaceChildren());

describe("the held stylesheet", () => {
  it("applies at once when it has already loaded", () => {
    const link = heldLink(true);
    applyHeldStylesheets();
    expect(link.media).toBe("all");
    expect(link.hasAttribute(heldStylesheetAttribute)).toBe(false);
  });

  it.each(["load", "error"])("waits while loading and applies on %s", (outcome) => {
    const link = heldLink(false);
    applyHeldStylesheets();
    expect(link.media).toBe("print");
    link.dispatchEvent(new Event(outcome));
    expect(link.media).toBe("all");
  });

  it("leaves other stylesheets alone", () => {
    const other = document.createElement("link");
    other.rel = "stylesheet";
    other.media = "print";
    document.head.append(other);
    applyHeldStylesheets();
    expect(other.media).toBe("print");
  });
});
