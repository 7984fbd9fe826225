import { describe, expect, it } from "vitest";
import { markdownNestingLimit, nestsTooDeeply } from "../../src/runs/markdownNesting";

const deepList = Array.from({ length: 200 }, (_, i) => `${"  ".repeat(i)}- item`).join("\n");

describe("nestsTooDeeply", () => {
  it.each([
    [
      "an ordinary answer",
      "# Plan\n\n- **Read** `src/main.js`\n  - then *edit* it\n> quoted [link](https://x.example)",
      false,
    ],
    ["many closed emphases", "*a* _b_ ~~c~~ ".repeat(2000), false],
    ["snake_case names and spaced stars", "my_var_name = a ** b * c", false],
    ["quotes thousands deep", `${"> ".repeat(5000)}x`, true],
    ["lists thousands deep", deepList, true],
    ["list markers on one line", `${"- ".repeat(2000)}x`, true],
    ["a long run of stars", `${"*".repeat(5000)}x${"*".repeat(5000)}`, true],
    ["alternating unclosed emphasis", `${"*a _".repeat(3000)}x`, true],
    ["brackets thousands deep", `${"[".repeat(5000)}x${"](u)".repeat(5000)}`, true],
    [
      "brackets at the limit",
      `${"[".repeat(markdownNestingLimit)}x${"]".repeat(markdownNestingLimit)}`,
      false,
    ],
    ["brackets past the limit", `${"[".repeat(markdownNestingLimit + 1)}x`, true],
    ["depth that a blank line closes", `${"(".repeat(20)}\n\n${"(".repeat(20)}`, false],
  ])("%s", (_case, text, expected) => {
    expect(nestsTooDeeply(text)).toBe(expected);
  });
});
