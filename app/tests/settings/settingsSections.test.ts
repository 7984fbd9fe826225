import { afterEach, describe, expect, test } from "vitest";
import { chosenItem, settingsSections, visibleItems } from "../../src/settings/screen/settingsSections";

afterEach(() => {
  delete window.__QUILLMOOR__;
});

describe("the chosen section", () => {
  test.each([
    [undefined, "account"],
    ["budget", "budget"],
    ["system-one", "system-one"],
    ["updates", "account"],
    ["toString", "account"],
    ["nope", "account"],
  ])("section %j in a plain browser opens %s", (section, key) => {
    expect(chosenItem(section).key).toBe(key);
  });

  test("the App group shows Updates only in the desktop application", () => {
    const app = settingsSections.find((group) => group.title === "App")!;
    expect(visibleItems(app).map((item) => item.label)).toEqual(["Usage", "Help improve Quillmoor"]);
    window.__QUILLMOOR__ = {} as never;
    expect(visibleItems(app).map((item) => item.key)).toEqual(["updates", "usage", "telemetry"]);
    expect(chosenItem("updates").key).toBe("updates");
  });

  test("twenty sections with unique keys", () => {
    const keys = settingsSections.flatMap((group) => group.items.map((item) => item.key));
    expect(keys).toHaveLength(20);
    expect(new Set(keys).size).toBe(20);
  });
});
